// The stand-in on a large database: the demo dump with ROWS generated rows
// in UNIT_POWER, then, each in a process of its own and repeated:
//   load    connect and disconnect (the cost of loading the dump)
//   fresh   a whole upgrade run on a copy of the generated dump
//   second  the run after it (the database already up to date)
// and the same up-to-date run on the demo without the generated rows, whose
// peak memory against the one above gives the stand-in's bytes per row.
// Prints one line per figure: median, min, max over the repetitions.
//   standin_scale_bench <demo dump> <user> <password> <rows> <repetitions> <label>
#include "engine/ConnectionString.h"
#include "app/SessionFactory.h"
#include "engine/DbError.h"
#include "NoLog.h"
#include "upgrade/Upgrade.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    double writtenBytes = 0;
    double peakRssBytes = 0;
};

// Bytes this process has passed to write() so far.
double bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toDouble();
    return 0;
}

// Runs `body` in a child process and reports its time, bytes written and
// peak memory.
Sample measured(const std::function<void()> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(2);
    const pid_t pid = fork();
    if (pid < 0)
        std::exit(2);
    if (pid == 0) {
        close(fds[0]);
        Sample s;
        const double before = bytesWritten();
        const auto start = std::chrono::steady_clock::now();
        try {
            body();
        } catch (const dbu::DbError &e) {
            std::fprintf(stderr, "the run failed: %s\n", e.what());
            _exit(1);
        }
        s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        s.writtenBytes = bytesWritten() - before;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        s.peakRssBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
        if (write(fds[1], &s, sizeof s) != static_cast<ssize_t>(sizeof s))
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Sample s;
    const bool got = read(fds[0], &s, sizeof s) == static_cast<ssize_t>(sizeof s);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(1);
    return s;
}

// The demo dump with `rows` more rows in UNIT_POWER, written line by line.
bool generate(const QString &demo, const QString &out, long rows)
{
    QFile in(demo), file(out);
    if (!in.open(QIODevice::ReadOnly) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray marker = "INSERT INTO UNIT_POWER(";
    bool inserted = false, seen = false;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine();
        const bool powerRow = line.startsWith(marker);
        if (seen && !powerRow && !inserted) {
            // Hourly readings of meters 2 and 3 from the year 2000 on.
            QByteArray block;
            for (long i = 0; i < rows; ++i) {
                const long unit = 2 + i % 2, hour = i / 2;
                const long day = hour / 24;
                const int year = 2000 + static_cast<int>(day / 365), dayOfYear = static_cast<int>(day % 365);
                const int month = 1 + dayOfYear / 28 % 12, dom = 1 + dayOfYear % 28;
                block += "INSERT INTO UNIT_POWER(UNIT_ID,DATE_TIME,POWER) VALUES(" + QByteArray::number(unit) +
                         ",TO_DATE('" + QByteArray::number(year) + '-' + QByteArray::number(month).rightJustified(2, '0') +
                         '-' + QByteArray::number(dom).rightJustified(2, '0') + ' ' +
                         QByteArray::number(hour % 24).rightJustified(2, '0') + ":" +
                         QByteArray::number(dayOfYear / 336).rightJustified(2, '0') +
                         ":00','YYYY-MM-DD HH24:MI:SS')," + QByteArray::number(1000 + i % 997) + ");\n";
                if (block.size() > (1 << 20)) {
                    file.write(block);
                    block.clear();
                }
            }
            file.write(block);
            inserted = true;
        }
        seen = seen || powerRow;
        file.write(line);
    }
    return inserted && file.flush();
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    for (const char *suffix : {".journal", ".redo", ".lock"})
        QFile::remove(to + QLatin1String(suffix));
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

struct Stats {
    double median, min, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

void print(const QByteArray &name, const std::vector<double> &values, const char *format, int runs)
{
    const Stats s = stats(values);
    std::printf("%s = ", name.constData());
    std::printf(format, s.median);
    std::printf(" (min ");
    std::printf(format, s.min);
    std::printf(", max ");
    std::printf(format, s.max);
    std::printf(", %d runs)\n", runs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: standin_scale_bench <demo dump> <user> <password> <rows> <repetitions> <label>\n");
        return 2;
    }
    const QString demo = QString::fromLocal8Bit(argv[1]);
    const QString user = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);
    const long rows = std::atol(argv[4]);
    const int repetitions = std::max(1, std::atoi(argv[5]));

    QTemporaryDir dir;
    const QString generated = dir.filePath(QStringLiteral("generated.sql"));
    const QString dump = dir.filePath(QStringLiteral("run.sql"));
    const QString bare = dir.filePath(QStringLiteral("bare.sql"));
    if (!generate(demo, generated, rows)) {
        std::fprintf(stderr, "cannot generate the dump from %s\n", argv[1]);
        return 2;
    }
    const double dumpBytes = static_cast<double>(QFileInfo(generated).size());
    const QString cs = dbu::buildConnectionString(QStringLiteral("Emulator"), password, user, dump);
    const QString bareCs = dbu::buildConnectionString(QStringLiteral("Emulator"), password, user, bare);
    auto connectOnly = [&] { dbu::openSession(cs).reset(); };
    auto upgradeOf = [](const QString &connection) {
        return [connection] {
            auto session = dbu::openSession(connection);
            NoLog log;
            dbu::Upgrade(*session, log).run();
        };
    };
    const auto upgrade = upgradeOf(cs), upgradeBare = upgradeOf(bareCs);

    std::vector<double> load, fresh, ratio, written, rss, second, perRow;
    for (int i = 0; i < repetitions; ++i) {
        if (!copyFile(generated, dump) || !copyFile(demo, bare))
            return 2;
        const Sample l = measured(connectOnly);
        const Sample f = measured(upgrade);
        const Sample s = measured(upgrade);
        measured(upgradeBare);
        const Sample b = measured(upgradeBare);
        load.push_back(l.ms);
        fresh.push_back(f.ms);
        ratio.push_back(f.ms / l.ms);
        written.push_back(f.writtenBytes / dumpBytes);
        rss.push_back(f.peakRssBytes / dumpBytes);
        second.push_back(s.ms);
        perRow.push_back((s.peakRssBytes - b.peakRssBytes) / static_cast<double>(std::max(1L, rows)));
    }
    const QByteArray label = argv[6];
    std::printf("dump with %ld generated rows: %.1f MB\n", rows, dumpBytes / 1e6);
    print("standin_fresh_" + label + "_over_load", ratio, "%.2f", repetitions);
    print("standin_written_" + label + "_over_dump", written, "%.2f", repetitions);
    print("standin_peak_rss_" + label + "_over_dump", rss, "%.2f", repetitions);
    print("standin_second_" + label + "_ms", second, "%.0f", repetitions);
    print("standin_bytes_per_row_" + label, perRow, "%.0f", repetitions);
    print("standin_load_" + label + "_ms", load, "%.0f", repetitions);
    print("standin_fresh_" + label + "_ms", fresh, "%.0f", repetitions);
    return 0;
}
