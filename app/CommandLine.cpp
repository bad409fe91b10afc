#include "CommandLine.h"

#include "ConnectionSettings.h"
#include "RunRecord.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace dbu {

namespace {

bool isHelp(const QString &a)
{
    return a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("-?") ||
           a == QLatin1String("/?");
}

// "/install", "-install" and "--install" look like the switch but are not it.
bool looksLikeInstall(const QString &a)
{
    QString word = a;
    while (word.startsWith(u'-') || word.startsWith(u'/'))
        word.remove(0, 1);
    return word != a && isInstallSwitch(word);
}

// The options, for the nearest one to a mistyped name.
const QStringList knownOptions{QStringLiteral("--help"),          QStringLiteral("--version"),
                               QStringLiteral("--log"),           QStringLiteral("--rehearse"),
                               QStringLiteral("--snapshot"),      QStringLiteral("--rehearse-rows"),
                               QStringLiteral("--rehearse-memory"), QStringLiteral("--wait")};

// The edits (a character inserted, removed, replaced, or two neighbours
// swapped) that make one text the other.
qsizetype editDistance(const QString &a, const QString &b)
{
    std::vector<std::vector<qsizetype>> d(size_t(a.size() + 1), std::vector<qsizetype>(size_t(b.size() + 1)));
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[size_t(i)][0] = i;
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i)
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const auto [ui, uj] = std::pair{size_t(i), size_t(j)};
            const qsizetype replaced = d[ui - 1][uj - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            qsizetype best = std::min({d[ui - 1][uj] + 1, d[ui][uj - 1] + 1, replaced});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[ui - 2][uj - 2] + 1);
            d[ui][uj] = best;
        }
    return d[size_t(a.size())][size_t(b.size())];
}

// "--name" or "--name=VALUE" that is none of the options: the program's own
// form, so surely meant as one of them. "--" alone is no name.
bool isOptionForm(const QString &a)
{
    return a.startsWith(QLatin1String("--")) && a.size() > 2 && a[2] != u'-' && a[2] != u'=';
}

// The value of "--name VALUE" or "--name=VALUE" at arguments[i] (i moves past
// it); nullopt when the argument is another one, empty when the value is missing.
std::optional<QString> optionValue(const QStringList &arguments, qsizetype &i, const QString &name)
{
    const QString &a = arguments[i];
    if (a.startsWith(name + u'='))
        return a.mid(name.size() + 1);
    if (a != name)
        return std::nullopt;
    return i + 1 < arguments.size() ? arguments[++i] : QString();
}

} // namespace

bool isInstallSwitch(const QString &argument)
{
    static const QString word = QStringLiteral("install");
    if (argument.size() != word.size())
        return false;
    // Only ASCII letters fold: no Unicode case folding (for example the long s).
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = argument[i].unicode();
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
        if (lower != word[i].unicode())
            return false;
    }
    return true;
}

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    const auto invalid = [&line](const QString &error) {
        line.action = Action::Invalid;
        line.error = error;
        return line;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (isInstallSwitch(a)) {
            line.install = true;
        } else if (isHelp(a)) {
            line.action = Action::Help;
            return line;
        } else if (a == QLatin1String("--version")) {
            line.action = Action::Version;
            return line;
        } else if (const auto log = optionValue(arguments, i, QStringLiteral("--log"))) {
            if (log->isEmpty())
                return invalid(QStringLiteral("--log needs the name of a file"));
            line.logFile = *log;
        } else if (a == QLatin1String("--rehearse")) {
            line.rehearse = true;
        } else if (a == QLatin1String("--verify")) {
            line.verify = true;
        } else if (const auto snapshot = optionValue(arguments, i, QStringLiteral("--snapshot"))) {
            if (snapshot->isEmpty())
                return invalid(QStringLiteral("--snapshot needs the name of a file"));
            line.snapshotFile = *snapshot;
        } else if (const auto rows = optionValue(arguments, i, QStringLiteral("--rehearse-rows"))) {
            bool ok = false;
            line.rehearseRows = rows->toLongLong(&ok);
            if (!ok || line.rehearseRows < 1)
                return invalid(QStringLiteral("--rehearse-rows needs a whole number of rows from 1 to %1, not \"%2\"")
                                   .arg(std::numeric_limits<std::int64_t>::max())
                                   .arg(*rows));
        } else if (const auto memory = optionValue(arguments, i, QStringLiteral("--rehearse-memory"))) {
            bool ok = false;
            line.rehearseMemoryMb = memory->toLongLong(&ok);
            // The budget is counted in bytes: the megabytes must fit.
            constexpr std::int64_t mostMegabytes = std::numeric_limits<std::int64_t>::max() >> 20;
            if (!ok || line.rehearseMemoryMb < 1 || line.rehearseMemoryMb > mostMegabytes)
                return invalid(QStringLiteral("--rehearse-memory needs a whole number of megabytes from 1 to %1, not \"%2\"")
                                   .arg(mostMegabytes)
                                   .arg(*memory));
        } else if (const auto wait = optionValue(arguments, i, QStringLiteral("--wait"))) {
            bool ok = false;
            line.waitMinutes = wait->toLongLong(&ok);
            // At most a week: longer is no wait an installer means.
            if (!ok || line.waitMinutes < 0 || line.waitMinutes > 7 * 24 * 60)
                return invalid(
                    QStringLiteral("--wait needs a whole number of minutes from 0 (do not wait) to 10080, not \"%1\"")
                        .arg(*wait));
        } else if (isOptionForm(a)) {
            const QString name = a.section(u'=', 0, 0);
            QString error = QStringLiteral("unknown option %1").arg(name);
            if (looksLikeInstall(name))
                error += QStringLiteral("; the switch is written install, without dashes");
            else if (const QString meant = nearestOption(name); !meant.isEmpty())
                error += QStringLiteral("; did you mean %1?").arg(meant);
            line.showUsage = true;
            return invalid(error);
        } else if (looksLikeInstall(a)) {
            line.warnings << QStringLiteral("argument \"%1\" ignored: the switch is written install, without "
                                            "a dash or slash")
                                 .arg(a);
        } else {
            line.warnings << QStringLiteral("argument \"%1\" ignored").arg(a);
        }
    }
    if (line.verify && line.rehearse)
        return invalid(QStringLiteral("--verify and --rehearse are two different runs: give one of them"));
    if (!line.rehearse && (!line.snapshotFile.isEmpty() || line.rehearseRows > 0 || line.rehearseMemoryMb > 0))
        return invalid(QStringLiteral("--snapshot, --rehearse-rows and --rehearse-memory belong to --rehearse"));
    return line;
}

QString nearestOption(const QString &option)
{
    const QString typed = option.toLower();
    QString nearest;
    qsizetype nearestDistance = 0;
    for (const QString &known : knownOptions) {
        // One edit, and one more for every four letters of the name.
        const qsizetype allowed = (known.size() - 2) / 4 + 1;
        const qsizetype d = editDistance(typed, known);
        if (d <= allowed && (nearest.isEmpty() || d < nearestDistance)) {
            nearest = known;
            nearestDistance = d;
        }
    }
    return nearest;
}

QString versionText()
{
    return QStringLiteral("dbupdate " DBU_VERSION);
}

QString usageLines()
{
    return QStringLiteral("Usage: dbupdate [install] [--log FILE] [--wait MINUTES]\n"
                          "       dbupdate --rehearse [--snapshot FILE] [--rehearse-rows N] [--rehearse-memory MB]\n"
                          "                [install] [--log FILE]\n"
                          "       dbupdate --verify [install] [--log FILE]\n"
                          "       dbupdate --help | --version\n");
}

QString usageText()
{
    return usageLines() + QStringLiteral(
               "\n"
               "Brings the metering database to version 7.5. Without arguments it shows its window,\n"
               "asks for the password when it is not remembered, runs the upgrade and reports.\n"
               "\n"
               "  install      run unattended: no report at the end (letter case does not matter);\n"
               "               without a display the login dialog counts as cancelled\n"
               "  --log FILE   write the record of the run to FILE: a new file, an empty one or an\n"
               "               earlier record, never the database, the settings or another file;\n"
               "               one that cannot be written stops the program before it connects\n"
               "  --wait MINUTES  wait at most MINUTES for another run upgrading the same\n"
               "               database, and for a table another session keeps busy (default 120;\n"
               "               0: do not wait)\n"
               "  --rehearse   only read the database: copy its schema into the embedded stand-in\n"
               "               and run the upgrade there; the run record is then the plan of what a\n"
               "               run would do, and the exit code the one a run would have\n"
               "  --snapshot FILE  keep the copy at FILE; an existing FILE is rehearsed on without\n"
               "               connecting\n"
               "  --rehearse-rows N  copy at most N rows a table (default 1000000)\n"
               "  --rehearse-memory MB  let the rows copied take at most MB megabytes, as estimated\n"
               "               while copying; a table that would pass it is cut there (default: a\n"
               "               quarter of the physical memory, at most 1536 in a 32-bit program)\n"
               "  --verify     only read the database and hold it against version 7.5 as the upgrade's\n"
               "               steps define it: one line per difference, each saying whether a run\n"
               "               would fix it; no upgrade lock taken, no setting changed\n"
               "  --help       this text (also -h, -?, /?)\n"
               "  --version    the program's version\n"
               "\n"
               "Exit codes: 0 completed without a failed step (nothing to do included),\n"
               "            1 completed with failed steps, 2 an error ended the run,\n"
               "            3 no run (login cancelled, or the opening of the database; settings\n"
               "              unreadable; no display; another dbupdate running with the same\n"
               "              settings; an unknown --option; a --log or --snapshot file refused;\n"
               "              a rehearsal cancelled during its snapshot),\n"
               "            4 a rehearsal in which no step would fail but some are uncertain,\n"
               "            5 the database is busy with another upgrade (longer than --wait),\n"
               "            6 a verify that found differences from version 7.5 (0: none)\n"
               "\n"
               "Connection settings: %1\n"
               "Run records:         %2 (the newest %3 are kept)\n")
        .arg(SettingsKey::location(), RunRecord::defaultFolder())
        .arg(RunRecord::keptRecords);
}

} // namespace dbu
