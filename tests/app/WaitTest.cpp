/*
 * Checks the waiting texts, the pace at which they are reported and the parsing of the --wait
 * option, without a database or a real wait. The elapsed time is passed in as a value, so the
 * results do not depend on the clock or on the speed of the machine. The text for the window and
 * the line for the record are made from the same RunWait::Now, and the data rows hold both side by
 * side.
 */
#include "app/CommandLine.h"
#include "app/RunWait.h"

#include <QTest>

using namespace dbu;

// What a waiting run says, in the window and without one, and the --wait option.
class WaitTest : public QObject {
    Q_OBJECT

private slots:
    void linesSayWhatTheRunWaitsFor_data()
    {
        QTest::addColumn<int>("kind"); // 0: another run, 1: a busy table
        QTest::addColumn<QString>("workstation");
        QTest::addColumn<QString>("user");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("line");
        // Minutes are cut, not rounded: 185000 ms is 3 min 5 s and gives 3, and the 59000 ms of
        // the next row give 0. A busy table is told in seconds, also cut, so 12500 ms give 12.
        QTest::newRow("the holder known")
            << 0 << "WS-07" << "METER" << qint64(185000)
            << "Ожидание: эту базу данных обновляет WS-07 (METER) с 09:12; прошло 3\u00A0мин"
            << "waiting: the database is being upgraded from WS-07 since 09:12 (3 min)";
        QTest::newRow("the holder unknown")
            << 0 << "" << "" << qint64(59000) << "Ожидание: эту базу данных обновляет другой запуск; прошло 0\u00A0мин"
            << "waiting: the database is being upgraded by another run (0 min)";
        QTest::newRow("a busy table")
            << 1 << "" << "" << qint64(12500)
            << "Ожидание: таблица занята другим сеансом (Удаление таблицы UNIT_ATTENTION); прошло 12\u00A0с"
            << "waiting: a table is busy in another session (Удаление таблицы UNIT_ATTENTION) (12 s)";
    }
    void linesSayWhatTheRunWaitsFor()
    {
        QFETCH(int, kind);
        QFETCH(QString, workstation);
        QFETCH(QString, user);
        QFETCH(qint64, ms);
        RunWait::Now now;
        now.ms = ms;
        if (kind == 1) {
            now.reason = {WaitReason::Kind::BusyObject, std::nullopt, QStringLiteral("Удаление таблицы UNIT_ATTENTION")};
        } else {
            // The holder stays unset when the row names no workstation, and the text then speaks
            // of another run without a name or a time.
            now.reason.kind = WaitReason::Kind::AnotherRun;
            if (!workstation.isEmpty())
                now.reason.holder = LockHolder{workstation, user, QDateTime(QDate::currentDate(), QTime(9, 12))};
        }
        // QTEST compares with the named column of the current data row, so these two columns need
        // no QFETCH.
        QTEST(waitingText(now), "shown");
        QTEST(waitingLine(now), "line");
    }

    void linesComeAtMostEveryTenSeconds()
    {
        RunWait wait;
        QStringList lines;
        wait.setLines([&](const QString &line) { lines << line; });
        const WaitReason reason{WaitReason::Kind::AnotherRun, std::nullopt, {}};
        // The limit counts from the last line told: 0 gives a line, 1, 5 and 9 are too soon, 10
        // gives the next, 11 and 19 are less than ten seconds after it, and 31 gives the third.
        for (const int s : {0, 1, 5, 9, 10, 11, 19, 31})
            wait.waiting(reason, std::chrono::seconds(s));
        QCOMPARE(lines.size(), 3); // at 0, 10 and 31 s
        // The end of a wait clears the current state and also the time of the last line; without
        // the latter, the wait that starts at 0 s below would stay silent.
        wait.waitOver();
        QVERIFY(!wait.now());
        wait.waiting(reason, std::chrono::seconds(0));
        QCOMPARE(lines.size(), 4); // a new wait says so at once
    }

    void waitOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("minutes");
        // Without the option a run waits up to 120 minutes; 0 is a valid value and differs from
        // leaving the option out.
        QTest::newRow("default") << QStringList{"install"} << true << qint64(120);
        QTest::newRow("no wait") << QStringList{"--wait", "0"} << true << qint64(0);
        QTest::newRow("joined") << QStringList{"--wait=30"} << true << qint64(30);
        QTest::newRow("negative") << QStringList{"--wait", "-1"} << false << qint64(0);
        QTest::newRow("not a number") << QStringList{"--wait", "soon"} << false << qint64(0);
        QTest::newRow("missing") << QStringList{"--wait"} << false << qint64(0);
    }
    void waitOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        const CommandLine line = CommandLine::parse(arguments);
        // A bad value is reported through the action and the error text, so both are checked; the
        // minutes are compared for valid rows only.
        QCOMPARE(line.action != CommandLine::Action::Invalid, valid);
        if (valid)
            QTEST(qint64(line.waitMinutes), "minutes");
        else
            QVERIFY2(line.error.contains(QStringLiteral("--wait")), qPrintable(line.error));
    }
};

QTEST_MAIN(WaitTest)
#include "WaitTest.moc"
