// A rehearsal against a real run, both on the stand-in: the demo database
// with a meter data table of N rows (default 1,000,000) that the upgrade
// converts. The rehearsal reads the "live" copy through its session, writes
// the snapshot and runs the upgrade on it; the run upgrades another copy.
//   rehearsal_bench <demo dump> <user> <password> [rows]
#include "engine/ConnectionString.h"
#include "app/ProgressRelay.h"
#include "app/SessionFactory.h"
#include "engine/DbError.h"
#include "engine/StepLog.h"
#include "rehearsal/Rehearsal.h"
#include "upgrade/Upgrade.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

class NoLog : public dbu::StepLog {
public:
    int appendRow(const QString &) override { return rows++; }
    void setResult(int, const QString &) override {}
    int rows = 0;
};

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The demo with `rows` more rows of UNIT_POWER (whose POWER the upgrade converts).
void writeDatabase(const QString &demo, const QString &path, long rows)
{
    QFile in(demo), out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        throw dbu::DbError(QStringLiteral("cannot copy the demo dump"));
    QByteArray text = in.readAll();
    const QByteArray marker = "\nALTER TABLE";
    const qsizetype at = text.indexOf(marker);
    QByteArray extra;
    extra.reserve(rows * 110);
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    for (long i = 0; i < rows; ++i) {
        extra += "INSERT INTO UNIT_POWER(UNIT_ID,DATE_TIME,POWER) VALUES(";
        extra += QByteArray::number(2 + i % 4) + ",TO_DATE('";
        extra += start.addSecs(i / 4 * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
        extra += "','YYYY-MM-DD HH24:MI:SS')," + QByteArray::number(i % 20000) + ");\n";
    }
    text.insert(at + 1, extra);
    out.write(text);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: rehearsal_bench <demo dump> <user> <password> [rows]\n", stderr);
        return 2;
    }
    const QString demo = QString::fromLocal8Bit(argv[1]);
    const QString user = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);
    const long rows = argc > 4 ? std::atol(argv[4]) : 1'000'000;
    try {
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("live.sql"));
        const QString other = dir.filePath(QStringLiteral("other.sql"));
        const QString snapshot = dir.filePath(QStringLiteral("snapshot.sql"));
        writeDatabase(demo, live, rows);
        QFile::copy(live, other);

        auto start = Clock::now();
        {
            auto session = dbu::openSession(dbu::buildConnectionString(QStringLiteral("Emulator"), password, user, other));
            NoLog log;
            dbu::Upgrade upgrade(*session, log);
            upgrade.run();
        }
        const double run = secondsSince(start);

        // As the program rehearses: the snapshot through the live session,
        // then the upgrade on a copy of it, its steps recorded for the plan.
        start = Clock::now();
        dbu::rehearsal::RehearsalOptions options;
        options.snapshotFile = snapshot;
        dbu::rehearsal::Rehearsal r(options, dbu::openSession);
        {
            auto session = dbu::openSession(dbu::buildConnectionString(QStringLiteral("Emulator"), password, user, live));
            r.takeSnapshot(*session, user, live);
        }
        const double taken = secondsSince(start);
        {
            const std::unique_ptr<dbu::Session> session = r.openRun();
            dbu::Upgrade upgrade(*session, r.recorder());
            upgrade.run();
            session->finish();
        }
        const double rehearsal = secondsSince(start);

        // The same snapshot watched as the program watches it: the
        // statistics read, reports and a cancel check as it copies, lines for
        // a log, the window's signal a few times a second.
        start = Clock::now();
        {
            dbu::ProgressRelay relay;
            relay.setLines([](const QString &) {});
            const dbu::WatchedWork work(relay);
            dbu::rehearsal::RehearsalOptions watchedOptions;
            watchedOptions.snapshotFile = dir.filePath(QStringLiteral("watched.sql"));
            dbu::rehearsal::Rehearsal w(watchedOptions, dbu::openSession);
            auto session = dbu::openSession(dbu::buildConnectionString(QStringLiteral("Emulator"), password, user, live));
            w.takeSnapshot(*session, user, live, dbu::progress::report);
        }
        const double watched = secondsSince(start);

        std::printf("rehearse_1m_over_run = %.2f\n", rehearsal / run);
        std::printf("rows %ld: run %.1f s, rehearsal %.1f s (snapshot %.1f s, run on it %.1f s)\n", rows, run,
                    rehearsal, taken, rehearsal - taken);
        std::printf("snapshot_watched_over_unwatched = %.2f (%.1f s against %.1f s)\n", watched / taken, watched, taken);
    } catch (const dbu::DbError &e) {
        std::fprintf(stderr, "rehearsal_bench: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
