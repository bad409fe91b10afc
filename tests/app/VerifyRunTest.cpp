/*
 * Runs the dbupdate program as a child process on a copy of the demo database and checks both what
 * it says and what it leaves untouched. Each data row prepares the database and the settings
 * first, then takes a snapshot of their bytes and of the journal's length, and only then starts
 * the program. The order matters, since whatever differs from the snapshot counts as the verify's
 * doing. The exit code, the output, the record and the new journal lines are then compared with
 * the row.
 */
#include "ShellTestSupport.h"

#include "engine/ConnectionString.h"
#include "support/Files.h"
#include "support/fixtures/StandInDb.h"
#include "support/RecordingLog.h"
#include "upgrade/Upgrade.h"

#include <QTest>

using namespace dbu;
using namespace dbu::test;

// dbupdate --verify on copies of the demo database: it only reads, says the
// same in its record and on stdout, and exits with what it found.
class VerifyRunTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test function.
    void initTestCase() { isolateConfigHome(); }

    void verifyOnlyReads_data()
    {
        QTest::addColumn<bool>("upgraded");    // a run first
        QTest::addColumn<QString>("key");      // the settings' Key
        QTest::addColumn<QString>("password"); // empty: the dump's own
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastLine"); // of the verify's lines; empty: none
        QTest::newRow("the demo before a run") << false << "1" << "" << 6 << "fixed by a run, 0 by no step)";
        QTest::newRow("the demo after a run") << true << "1" << "" << 0 << "verify: matches version 7.5";
        // A run would empty the password at its end; a verify changes no setting.
        QTest::newRow("password not remembered") << true << "" << "" << 0 << "verify: matches version 7.5";
        // The record's contents go unchecked in this row: its lastLine is empty, and the test
        // returns once it has seen that no verify line was printed.
        QTest::newRow("wrong password, nobody to retry") << true << "1" << "wr0ng-Pa55" << 3 << "";
    }
    void verifyOnlyReads()
    {
        QFETCH(bool, upgraded);
        QFETCH(QString, key);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, lastLine);
        StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        // The upgrade is run here in process, and its session is finished and destroyed within
        // this block, before the bytes of the database file are taken for comparison.
        if (upgraded) {
            const auto session = db.connect();
            RecordingLog log;
            Upgrade upgrade(*session, log);
            upgrade.run();
            session->finish();
        }
        IsolatedSettings settings;
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        QMap<QString, QString> values{{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()},
                                      {"Pass", password.isEmpty() ? a.password : password}};
        // With an empty key the setting is left out altogether, not stored as an empty value.
        if (!key.isEmpty())
            values.insert("Key", key);
        settings.set(values);
        const QByteArray dump = fileBytes(db.path()), settingsBytes = fileBytes(settings.file());
        // The journal also holds lines from the preparation above, so the check below starts at
        // this position.
        const qsizetype journalBefore = db.journal().size();
        const QString record = settings.home() + QStringLiteral("/verify.log");

        const ProgramRun run = runDbupdate({"--verify", "install", "--log", record}, settings);
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit code %1:\n%2").arg(run.exitCode).arg(run.output)));
        QCOMPARE(fileBytes(db.path()), dump);
        QCOMPARE(fileBytes(settings.file()), settingsBytes);
        // The redo log may be missing or empty; bytes in it would be a change that has not reached
        // the database file.
        QVERIFY(!QFile::exists(db.path() + QStringLiteral(".redo")) || fileBytes(db.path() + QStringLiteral(".redo")).isEmpty());
        // The list names what is allowed, not what is forbidden, so any kind of statement other
        // than a SELECT fails the test without having to be foreseen here. Error lines are let
        // through in each row, not just for the wrong password.
        for (const QString &line : db.journal().mid(journalBefore))
            QVERIFY2(line.startsWith(QLatin1String("connect ")) || line.startsWith(QLatin1String("open SELECT ")) ||
                         line.startsWith(QLatin1String("error ")),
                     qPrintable(line));
        QStringList verifyLines;
        for (const QString &line : run.output.split(u'\n'))
            if (line.startsWith(QLatin1String("verify: ")))
                verifyLines << line;
        if (lastLine.isEmpty()) {
            QVERIFY2(verifyLines.isEmpty(), qPrintable(run.output));
            return;
        }
        // Only the end of the last line is compared, so the row for the demo before a run does not
        // fix how many differences are counted, just that none is left without a step.
        QVERIFY2(!verifyLines.isEmpty() && verifyLines.last().endsWith(lastLine), qPrintable(run.output));
        // The record holds the same lines, in the same order.
        const QString recorded = fileText(record);
        QVERIFY2(recorded.contains(verifyLines.join(u'\n') + u'\n'), qPrintable(recorded.right(3000)));
        // The line feeds on both sides make this match a whole line: an expected 0 is not found in
        // a line that ends in 10.
        QVERIFY2(recorded.contains(QStringLiteral("\nexit code: %1\n").arg(exitCode)), qPrintable(recorded.right(500)));
    }

    void verifyAndRehearseAreOneOrTheOther()
    {
        IsolatedSettings settings;
        // Each option is valid by itself; the pair is refused with a message and exit code 3, and
        // no database is set up for it.
        const ProgramRun run = runDbupdate({"--verify", "--rehearse", "install"}, settings);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.output.contains("--verify and --rehearse are two different runs"), qPrintable(run.output));
    }
};

QTEST_MAIN(VerifyRunTest)
#include "VerifyRunTest.moc"
