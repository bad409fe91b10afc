// The verify of the demo database after a run with 1,000 tables of the
// application's own beside it, against the same with 10: about 1 when it
// reads each dictionary view once and compares only what version 7.5 names
// (the extra tables are only counted). Medians of several repetitions.
//   verify_bench <demo dump> <user> <password>
#include "app/SessionFactory.h"
#include "engine/ConnectionString.h"
#include "engine/DbError.h"
#include "NoLog.h"
#include "upgrade/Upgrade.h"
#include "verify/Verify.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
    double median, min, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// The demo after a run, with `extra` tables of five columns and a key each.
std::unique_ptr<dbu::Session> prepared(const QString &source, const QString &dump, const QString &user,
                                       const QString &password, int extra)
{
    QFile::remove(dump);
    QFile::copy(source, dump);
    const QString connection = dbu::buildConnectionString(QStringLiteral("Emulator"), password, user, dump);
    {
        auto session = dbu::openSession(connection);
        NoLog log;
        dbu::Upgrade upgrade(*session, log);
        upgrade.run();
        for (int i = 0; i < extra; ++i) {
            session->setText(QStringLiteral("CREATE TABLE APP_OWN_%1(ID NUMBER(38),NAME NVARCHAR2(50),POWER FLOAT(48),"
                                            "DATE_TIME DATE,TYPE_ID NUMBER(38),CONSTRAINT PK_APP_OWN_%1 PRIMARY KEY (ID))")
                                 .arg(i));
            session->execute();
        }
        session->finish();
    }
    return dbu::openReadOnlySession(connection);
}

// Milliseconds of one verify, median of several.
std::vector<double> verifyTimes(dbu::Session &session, int repetitions)
{
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        const dbu::verify::Verdict verdict = dbu::verify::verifyDatabase(session);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!verdict.matches())
            throw dbu::DbError(QStringLiteral("the prepared database does not match 7.5"));
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: verify_bench <demo dump> <user> <password>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString user = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);
    try {
        QTemporaryDir dir;
        auto small = prepared(source, dir.filePath(QStringLiteral("small.sql")), user, password, 10);
        auto large = prepared(source, dir.filePath(QStringLiteral("large.sql")), user, password, 1000);
        constexpr int rounds = 7, repetitions = 5;
        std::vector<double> ratios, smallMs, largeMs;
        for (int round = 0; round < rounds; ++round) {
            // Side by side, so that the machine's load falls on both alike.
            const Stats s = stats(verifyTimes(*small, repetitions));
            const Stats l = stats(verifyTimes(*large, repetitions));
            smallMs.push_back(s.median);
            largeMs.push_back(l.median);
            ratios.push_back(l.median / s.median);
        }
        const Stats r = stats(ratios), s = stats(smallMs), l = stats(largeMs);
        std::printf("verify_1000_over_10 = %.2f (%.2f-%.2f; %.1f ms against %.1f ms)\n", r.median, r.min, r.max,
                    l.median, s.median);
    } catch (const dbu::DbError &e) {
        std::fprintf(stderr, "verify_bench: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
