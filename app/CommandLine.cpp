#include "CommandLine.h"

#include "Completion.h"
#include "ConnectionSettings.h"
#include "RunRecord.h"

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

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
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
        } else if (a == QLatin1String("--log") || a.startsWith(QLatin1String("--log="))) {
            const bool joined = a.size() > 5;
            if (!joined && i + 1 == arguments.size()) {
                line.action = Action::Invalid;
                line.error = QStringLiteral("--log needs the name of a file");
                return line;
            }
            line.logFile = joined ? a.mid(6) : arguments[++i];
            if (line.logFile.isEmpty()) {
                line.action = Action::Invalid;
                line.error = QStringLiteral("--log needs the name of a file");
                return line;
            }
        } else if (looksLikeInstall(a)) {
            line.warnings << QStringLiteral("argument \"%1\" ignored: the switch is written install, without "
                                            "a dash or slash")
                                 .arg(a);
        } else {
            line.warnings << QStringLiteral("argument \"%1\" ignored").arg(a);
        }
    }
    return line;
}

QString versionText()
{
    return QStringLiteral("dbupdate " DBU_VERSION);
}

QString usageText()
{
    return QStringLiteral(
               "Usage: dbupdate [install] [--log FILE]\n"
               "       dbupdate --help | --version\n"
               "\n"
               "Brings the metering database to version 7.5. Without arguments it shows its window,\n"
               "asks for the password when it is not remembered, runs the upgrade and reports.\n"
               "\n"
               "  install      run unattended: no report at the end (letter case does not matter);\n"
               "               without a display the login dialog counts as cancelled\n"
               "  --log FILE   write the record of the run to FILE\n"
               "  --help       this text (also -h, -?, /?)\n"
               "  --version    the program's version\n"
               "\n"
               "Exit codes: 0 completed without a failed step (nothing to do included),\n"
               "            1 completed with failed steps, 2 an error ended the run,\n"
               "            3 no run (login cancelled, settings unreadable, no display,\n"
               "              another dbupdate running with the same settings)\n"
               "\n"
               "Connection settings: %1\n"
               "Run records:         %2 (the newest %3 are kept)\n")
        .arg(SettingsKey::location(), RunRecord::defaultFolder())
        .arg(RunRecord::keptRecords);
}

} // namespace dbu
