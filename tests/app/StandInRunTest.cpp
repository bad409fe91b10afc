#include "ShellTestSupport.h"

#include "app/Program.h"
#include "engine/DbError.h"
#include "support/Files.h"
#include "support/fixtures/StandInDb.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <optional>

using namespace dbu;
using namespace dbu::test;

// dbupdate install, as an installer runs it, on a copy of the demo database.
class StandInRunTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;

private slots:
    void initTestCase() { isolateConfigHome(); }
    void init() { settings.emplace(); }

    void installRunOnStandInDump_data()
    {
        QTest::addColumn<QString>("password"); // empty: the dump's own
        QTest::addColumn<QString>("fault");    // "step": the first logged step fails; "busy step": it is
                                               // refused as busy once; "busy step, no wait": the same with --wait 0
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("recorded"); // lines the run record holds, in this order
        QTest::newRow("demo database upgrades cleanly")
            << "" << "" << 0 << QStringList{"connected", "open ok: ", "exec ok: ", "step 1\t", "counts: ", "exit code: 0"};
        QTest::newRow("a failed step")
            << "" << "step" << 1 << QStringList{"exec failed: ", "    ORA-01653", "step 1\t", "exit code: 1"};
        QTest::newRow("a busy step waited out")
            << "" << "busy step" << 0
            << QStringList{"waiting: a table is busy in another session (", "exec ok: ", "step 1\t", "exit code: 0"};
        QTest::newRow("a busy step, no wait allowed")
            << "" << "busy step, no wait" << 1 << QStringList{"exec failed: ", "    ORA-00054", "step 1\t", "exit code: 1"};
        QTest::newRow("connection lost during the run")
            << "" << "lost:1" << 2 << QStringList{"open failed: ", "    ORA-03113", "aborted: ORA-03113", "exit code: 2"};
        // The line below the step log shows and goes while nobody looks.
        QTest::newRow("a long statement")
            << "" << "delay:statement:2200:PROFILE_POWER DROP (POWER_)" << 0 << QStringList{"step 1\t", "exit code: 0"};
        // A killed session's last change whose record no longer checks: the
        // record says so, names the copy of the log, and the run goes on.
        QTest::newRow("a last redo record that does not check")
            << "" << "unchecked" << 0
            << QStringList{"connected", "connection: The redo log ", "step 1\t", "exit code: 0"};
        QTest::newRow("wrong password, nobody to retry")
            << "wr0ng-Pa55" << "" << 3 << QStringList{"connection failed: ORA-01017", "login cancelled", "exit code: 3"};
    }
    void installRunOnStandInDump()
    {
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(QStringList, recorded);
        const QString demo = QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql");
        if (!QFileInfo::exists(demo))
            QSKIP("demo/demo.sql is not there yet");
        StandInDb db = StandInDb::fromFile(demo);
        try {
            db.connect();
        } catch (const DbError &e) {
            QSKIP(qPrintable("the stand-in does not connect yet: " + e.message()));
        }
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()},
                       {"Pass", password.isEmpty() ? a.password : password}, {"Key", "1"}});
        QMap<QString, QString> env;
        const bool atStep = fault == QLatin1String("step") || fault.startsWith(QLatin1String("busy step"));
        const qint64 firstStep = atStep ? firstLoggedStatement(demo, a) : 0;
        if (fault.startsWith(QLatin1String("delay:")))
            env.insert("EMULATOR_DELAY", fault.mid(6));
        else if (fault == QLatin1String("unchecked")) {
            // The log of one change, beside the dump it extends, with a byte
            // of that change's record flipped.
            const QByteArray dump = fileBytes(db.path());
            QByteArray redo;
            {
                const std::unique_ptr<Session> s = db.connect();
                s->setText(QStringLiteral("UPDATE TENANT SET PHONE = '112233' WHERE TENANT_ID = 1"));
                s->execute();
                redo = fileBytes(db.path() + QStringLiteral(".redo"));
            }
            const qsizetype at = redo.indexOf("112233");
            QVERIFY(at > 0);
            redo[at] = '9';
            QVERIFY(writeWholeFile(db.path(), dump) && writeWholeFile(db.path() + QStringLiteral(".redo"), redo));
        } else if (fault == QLatin1String("step"))
            env.insert("EMULATOR_FAULT", QStringLiteral("fail:%1").arg(firstStep));
        else if (fault == QLatin1String("busy step"))
            env.insert("EMULATOR_FAULT", QStringLiteral("busy:%1:1").arg(firstStep));
        else if (fault == QLatin1String("busy step, no wait"))
            env.insert("EMULATOR_FAULT", QStringLiteral("busy:%1:1").arg(firstStep));
        else if (!fault.isEmpty())
            env.insert("EMULATOR_FAULT", fault);
        const QString log = settings->home() + QStringLiteral("/run.log");

        QStringList arguments{"install", "--log", log};
        if (fault == QLatin1String("busy step, no wait"))
            arguments << "--wait" << "0";
        const ProgramRun run = runDbupdate(arguments, *settings, false, env);
        const QString record = fileText(log);
        QVERIFY2(!run.output.contains(a.password) && !record.contains(a.password), "the password is never printed");
        if (!password.isEmpty())
            QVERIFY2(!run.output.contains(password) && !record.contains(password), "the password is never printed");
        // The stand-in's one note on stderr is the only message.
        const QStringList messages = qtMessages(run.output);
        const bool expected = fault == QLatin1String("unchecked")
                                  ? messages.size() == 1 && messages.first().contains("ends with a record that did not check")
                                  : messages.isEmpty();
        QVERIFY2(expected, qPrintable(messages.join(u'\n')));
        QFETCH(int, exitCode);
        QVERIFY2(run.exitCode == exitCode,
                 qPrintable(QStringLiteral("exit code %1, output:\n%2").arg(run.exitCode).arg(run.output)));
        qsizetype at = 0;
        for (const QString &line : recorded) {
            at = record.indexOf(u'\n' + line, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("no line \"%1\" in order in:\n%2").arg(line, record.left(3000))));
        }
        if (exitCode < 3)
            QVERIFY2(run.output.contains(QStringLiteral("steps succeeded")) && run.output.contains(log),
                     qPrintable(run.output));
        if (exitCode == 1)
            QVERIFY2(run.output.contains(QStringLiteral("step failed: ")), qPrintable(run.output));
        if (fault == QLatin1String("busy step")) {
            // Logged once, with its final result.
            const QString step = record.section(QStringLiteral("\nstep 1\t"), 1).section(u'\n', 0, 0);
            QVERIFY2(step.endsWith(QStringLiteral("\tOk")), qPrintable(step));
        }
        if (exitCode == 3)
            QVERIFY2(run.output.contains(QStringLiteral("connection failed: ORA-01017")), qPrintable(run.output));
        if (fault == QLatin1String("unchecked"))
            QVERIFY2(record.contains(QStringLiteral("copied, byte for byte, to \"%1.redo.unchecked-").arg(db.path())) &&
                         run.output.contains(QStringLiteral("ends with a record that did not check")),
                     qPrintable(record.left(3000) + run.output));
        if (fault.isEmpty() && password.isEmpty()) {
            // A second run finds nothing to do.
            const ProgramRun again = runDbupdate({"install"}, *settings, false);
            QVERIFY2(again.exitCode == exitcode::completed, qPrintable(again.output));
        }
    }

    // The system's request to end (SIGTERM) during the run: honoured after
    // it, the run complete and its record finished.
    void terminationWaitsForTheEndOfTheRun()
    {
        StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                       {"Key", "1"}});
        const QString log = settings->home() + QStringLiteral("/run.log");
        const std::unique_ptr<QProcess> process = startDbupdate({"install", "--log", log}, *settings);
        QVERIFY(QTest::qWaitFor([&] { return fileText(log).contains("\nrun started"); }, 60000));
        process->terminate();
        QVERIFY(process->waitForFinished(60000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), exitcode::completed);
        const QString record = fileText(log);
        QVERIFY2(record.contains("\ncounts: ") && record.endsWith(QStringLiteral("\n")) &&
                     record.contains("\nexit code: 0\n"),
                 qPrintable(record.right(500)));
    }

    // Two installers on one dump, started together from two workstations'
    // settings: one upgrades, the other waits for it, then finds nothing to
    // do. The dump and the journal are those of one run and a second one.
    void twoInstallsOnOneDumpTakeTurns()
    {
        const QString demo = QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql");
        // The upgrade's first conversion takes a while, so that the two overlap.
        const QMap<QString, QString> slow{{"EMULATOR_DELAY", "statement:1500:PROFILE_POWER DROP (POWER_)"}};
        const auto settingsFor = [](IsolatedSettings &own, const StandInDb &db) {
            const ConnectionAttributes a = connectionAttributes(db.connectionString());
            own.set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                     {"Key", "1"}});
        };

        // The reference: one run, then a second one, one after the other.
        const StandInDb reference = StandInDb::fromFile(demo);
        {
            IsolatedSettings own;
            settingsFor(own, reference);
            QCOMPARE(runDbupdate({"install"}, own).exitCode, exitcode::completed);
            QCOMPARE(runDbupdate({"install"}, own).exitCode, exitcode::completed);
        }
        const QString referenceDump = comparable(reference.dumpText());
        const QStringList referenceJournal = comparable(reference.journal());

        for (int trial = 0; trial < 10; ++trial) {
            const StandInDb db = StandInDb::fromFile(demo);
            IsolatedSettings first;
            settingsFor(first, db);
            IsolatedSettings second;
            settingsFor(second, db);
            const QString logs[] = {first.home() + QStringLiteral("/run.log"), second.home() + QStringLiteral("/run.log")};
            std::unique_ptr<QProcess> runs[] = {startDbupdate({"install", "--log", logs[0]}, first, false, slow),
                                                startDbupdate({"install", "--log", logs[1]}, second, false, slow)};
            QStringList outputs;
            int upgraded = 0;
            int waited = 0;
            for (int i = 0; i < 2; ++i) {
                QVERIFY(runs[i]->waitForFinished(120000));
                const QString output = QString::fromUtf8(runs[i]->readAll());
                QVERIFY2(runs[i]->exitStatus() == QProcess::NormalExit && runs[i]->exitCode() == exitcode::completed,
                         qPrintable(output));
                const QString record = fileText(logs[i]);
                if (record.contains(QStringLiteral("\nwaiting: the database is being upgraded from ")))
                    ++waited;
                if (!record.contains(QStringLiteral("\ncounts: 0 succeeded, 0 failed")))
                    ++upgraded;
                outputs << output;
            }
            QVERIFY2(upgraded == 1 && waited == 1, qPrintable(QStringLiteral("trial %1:\n").arg(trial) + outputs.join(u'\n')));
            QCOMPARE(comparable(db.dumpText()), referenceDump);
            QCOMPARE(comparable(db.journal()), referenceJournal);
        }
    }

private:
    // Values a run draws at random or from the clock, blanked.
    static QString comparable(QString text)
    {
        static const QRegularExpression drawn(QStringLiteral("\\d{6,}|'\\d{4}-\\d\\d-\\d\\d[^']*'|DATE '[^']*'|TIMESTAMP '[^']*'"));
        return text.replace(drawn, QStringLiteral("#"));
    }
    static QStringList comparable(const QStringList &lines)
    {
        QStringList out;
        for (const QString &line : lines)
            out << comparable(line);
        return out;
    }

    // The number (among all statements sent) of the first statement of a
    // logged step in a fresh run: the run record names it just before the
    // step's row.
    int firstLoggedStatement(const QString &demo, const ConnectionAttributes &a)
    {
        StandInDb copy = StandInDb::fromFile(demo);
        IsolatedSettings own;
        own.set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", copy.path()}, {"Pass", a.password},
                 {"Key", "1"}});
        const QString log = own.home() + QStringLiteral("/fresh.log");
        runDbupdate({"install", "--log", log}, own, false);
        int statements = 0;
        QString previous;
        for (const QString &line : fileText(log).split(u'\n')) {
            if (line.startsWith(QLatin1String("step ")) && previous.startsWith(QLatin1String("exec ")))
                return statements;
            if (line.startsWith(QLatin1String("open ")) || line.startsWith(QLatin1String("exec ")))
                ++statements;
            previous = line;
        }
        return -1;
    }
};

QTEST_MAIN(StandInRunTest)
#include "StandInRunTest.moc"
