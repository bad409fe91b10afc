/*
 * Runs dbupdate --rehearse as a child process against emulated databases and judges it by its exit
 * code, its output and the files it leaves. Most tests share one path: load the demo dump, write
 * the login settings, start the program with --log, then search the plan it wrote. The database's
 * dump and journal are compared around a run to show that it was only read. Several tests start
 * the program more than once on the same snapshot path or temporary folder, because what one run
 * leaves behind decides what the next one does.
 */
#include "ShellTestSupport.h"

#include "engine/ConnectionString.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/fixtures/StandInDb.h"

#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

using namespace dbu;
using namespace dbu::test;

// dbupdate --rehearse on a copy of the demo database: the live database only
// reads, the record is the plan, the exit code the one a run would have.
class RehearseTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;

private slots:
    // The mask belongs to the process and is inherited by the programs it starts. With 022 a
    // plainly created file would be readable by everyone, so the later checks for owner-only
    // access can pass only if the program restricts its files itself.
    void initTestCase()
    {
        isolateConfigHome();
        // The usual one, which leaves new files readable by all.
        ::umask(022);
    }
    // Gives each data row fresh settings; the rows with different passwords would otherwise affect
    // each other.
    void init() { settings.emplace(); }

    // The rows cover the exit codes 0, 1, 3 and 4: a run would succeed, a step would fail, nothing
    // could be rehearsed, and success that depends on uncertain steps.
    void rehearsalOnlyReadsAndPlans_data()
    {
        QTest::addColumn<QStringList>("setup");    // statements run on the database first
        QTest::addColumn<QString>("password");     // empty: the dump's own
        QTest::addColumn<QStringList>("options");  // more arguments of the rehearsal
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("recorded"); // lines the plan holds, in this order
        // The entries are beginnings of lines, so "step 1\t" or "counts: " match whatever values
        // follow. Where the whole result matters, as in "uncertain steps: 0", the number is
        // written out.
        QTest::newRow("demo database")
            << QStringList{} << "" << QStringList{} << 0
            << QStringList{"snapshot: reading the live schema, SELECTs only", "rehearsal: ", "could not hold: nothing",
                           "step 1\t", "counts: ", "uncertain steps: 0", "a run would exit with code 0",
                           "verify: matches version 7.5", "after the run the database would match version 7.5",
                           "exit code: 0"};
        // A table of 7.5 already there in another form: no step touches it, the plan says what stays.
        QTest::newRow("a difference no step fixes")
            << QStringList{"CREATE TABLE PULT(UNIT_ID NUMBER(38),PULT FLOAT(30) NOT NULL,CONSTRAINT FK_PULT FOREIGN KEY "
                           "(UNIT_ID) REFERENCES UNIT(UNIT_ID),CONSTRAINT PK_PULT PRIMARY KEY (UNIT_ID))"}
            << "" << QStringList{} << 0
            << QStringList{"a run would exit with code 0",
                           "verify: PULT: column PULT, type: 7.5 defines NUMBER(38); the database holds FLOAT(30); no "
                           "step fixes this",
                           "verify: 1 differences (0 fixed by a run, 1 by no step)",
                           "after the run, differences from version 7.5 that would remain: 1, fixed by no step: 1",
                           "exit code: 0"};
        // Tables and sequences share one namespace in Oracle. A sequence called UNIT_058_03
        // therefore makes the step that creates a table of that name fail, and the exit code
        // foretells this although nothing was run on the live database.
        QTest::newRow("a step that would fail")
            << QStringList{"CREATE SEQUENCE UNIT_058_03"} << "" << QStringList{} << 1
            << QStringList{"exec failed: CREATE TABLE UNIT_058_03", "a run would exit with code 1", "exit code: 1"};
        // Nothing would fail, but steps on the cut tables might: not a clean plan.
        QTest::newRow("uncertain steps, none failing")
            << QStringList{} << "" << QStringList{"--rehearse-rows", "1"} << 4
            << QStringList{"could not hold: table ", "step 1\t", "counts: ", "uncertain steps: ",
                           "a run would exit with code 0 if the ", "  step ", "exit code: 4"};
        // ORA-01017 is Oracle's refusal of a user name or password. A child process without a user
        // has nobody to ask again, so it ends with 3.
        QTest::newRow("wrong password, nobody to retry")
            << QStringList{} << "wr0ng-Pa55" << QStringList{} << 3
            << QStringList{"connection failed: ORA-01017", "exit code: 3"};
    }
    void rehearsalOnlyReadsAndPlans()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, password);
        QFETCH(QStringList, options);
        QFETCH(int, exitCode);
        QFETCH(QStringList, recorded);
        // DBU_SOURCE_DIR is a string macro joined to the path at compile time, so the dump is
        // found from whatever folder the test is started in.
        StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        {
            // The inner block closes this session before the state is recorded below. The setup
            // statements thus count as part of the database and not as something the rehearsal
            // did.
            const auto s = db.connect();
            for (const QString &statement : setup) {
                s->setText(statement);
                s->execute();
            }
        }
        // Dump and journal complement each other: equal dumps show that the contents ended up the
        // same, while the journal would also reveal a change that was later undone.
        const QString before = db.dumpText();
        const qsizetype journalBefore = db.journal().size();
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        // An empty password column means the right one from the connection string; any other text
        // replaces it.
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()},
                       {"Pass", password.isEmpty() ? a.password : password}, {"Key", "1"}});
        const QString plan = settings->home() + QStringLiteral("/plan.log");
        const QString snapshot = settings->home() + QStringLiteral("/snapshot.sql");

        const ProgramRun run =
            runDbupdate(QStringList{"--rehearse", "--snapshot", snapshot, "install", "--log", plan} + options, *settings);
        QVERIFY2(run.exitCode == exitCode, qPrintable(QStringLiteral("exit code %1:\n%2").arg(run.exitCode).arg(run.output)));
        // The demo's snapshot is quick: quiet, unless this machine is so
        // busy that two seconds pass, and then at the progress lines' cadence.
        QVERIFY2(progressCadenceFault(run.output).isEmpty(), qPrintable(run.output));
        QVERIFY2(qtMessages(run.output).isEmpty(), qPrintable(qtMessages(run.output).join(u'\n')));
        // Each holds what the live database holds or was sent.
        for (const QString &path : {plan, snapshot, db.path() + QStringLiteral(".journal")})
            if (QFile::exists(path))
                QVERIFY2(accessBits(path) == (QFile::ReadOwner | QFile::WriteOwner), qPrintable(path));
        const QString record = fileText(plan);
        // Each search starts where the previous entry was found, so the entries must appear in the
        // listed order, with other lines allowed between them. The newline put before an entry
        // ties it to the start of a line. A failed search gives -1 and ends the test with the
        // beginning of the plan in the message.
        qsizetype at = 0;
        for (const QString &line : recorded) {
            at = record.indexOf(u'\n' + line, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("no line \"%1\" in order in:\n%2").arg(line, record.left(3000))));
        }
        QCOMPARE(db.dumpText(), before);
        // "error " is allowed besides connecting and reading because the row with the wrong
        // password is refused at login.
        for (const QString &line : db.journal().mid(journalBefore))
            QVERIFY2(line.startsWith(QLatin1String("connect ")) || line.startsWith(QLatin1String("open SELECT ")) ||
                         line.startsWith(QLatin1String("error ")),
                     qPrintable(line));
        // Without a connection there is no plan to announce and no snapshot to use again.
        if (exitCode == 3)
            return;
        QVERIFY2(run.output.contains(QStringLiteral("the rehearsal's plan: ") + plan), qPrintable(run.output));

        // A second rehearsal on the kept snapshot connects to nothing.
        const qsizetype journalNow = db.journal().size();
        // The password is wrong on purpose: if the second rehearsal did connect, its login would
        // be refused and its exit code would no longer match.
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", "wr0ng"},
                       {"Key", "1"}});
        // The row's extra options are left out, yet the same exit code is expected. With
        // --rehearse-rows 1 the tables were cut when the snapshot was taken, so rehearsing on the
        // kept file still ends with 4.
        const ProgramRun again = runDbupdate({"--rehearse", "--snapshot", snapshot, "install", "--log", plan}, *settings);
        QVERIFY2(again.exitCode == exitCode, qPrintable(again.output));
        QCOMPARE(db.journal().size(), journalNow);
        // The plan now names the file as its source, where the first rehearsal wrote that it was
        // reading the live schema.
        QVERIFY(fileText(plan).contains(QStringLiteral("\nsnapshot: ") + snapshot + u'\n'));
    }

    // A run killed with changes in its redo log: the rehearsal reads them,
    // replayed in memory, and leaves both files as they were.
    void aPendingRedoLogIsReadWithoutWritingEitherFile()
    {
        StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        const QString connection = db.connectionString();
        // Leaving through _exit() runs no destructors, so the session is never closed in the
        // regular way and the new table stays in the redo log. A normal return would close it and
        // there would be nothing pending to test.
        inChild([&](int) {
            const auto s = openStandIn(connection);
            s->setText(QStringLiteral("CREATE TABLE PENDING_MARK(X NUMBER(38))"));
            s->execute();
            _exit(0);  // as a kill would: no checkpoint
        });
        const QString log = db.path() + QStringLiteral(".redo");
        // A precondition of the test: without a log there would be nothing to replay, and the
        // comparisons below would prove little.
        QVERIFY(QFile::exists(log));
        // Describes a file by inode, size and modification time down to the nanosecond. Equal
        // bytes alone would not reveal a file that was rewritten with the same contents, which
        // changes the time, or replaced by a copy, which changes the inode.
        const auto facts = [](const QString &path) {
            struct stat st {};
            ::stat(QFile::encodeName(path).constData(), &st);
            return QStringLiteral("%1 %2 %3.%4").arg(st.st_ino).arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
        };
        const QString dumpFacts = facts(db.path()), logFacts = facts(log);
        const QByteArray dumpBytes = fileBytes(db.path()), logBytes = fileBytes(log);

        const ConnectionAttributes a = connectionAttributes(connection);
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                       {"Key", "1"}});
        const QString plan = settings->home() + QStringLiteral("/plan.log");
        const QString snapshot = settings->home() + QStringLiteral("/snapshot.sql");
        const ProgramRun run = runDbupdate({"--rehearse", "--snapshot", snapshot, "install", "--log", plan}, *settings);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        // The table was created by the killed child, so its name in the snapshot shows that the
        // rehearsal took in the pending change.
        QVERIFY(fileText(snapshot).contains(QStringLiteral("PENDING_MARK")));
        QCOMPARE(facts(db.path()), dumpFacts);
        QCOMPARE(facts(log), logFacts);
        QCOMPARE(fileBytes(db.path()), dumpBytes);
        QCOMPARE(fileBytes(log), logBytes);
        // The whole journal is examined here, including the child's part. Its CREATE TABLE
        // PENDING_MARK is the one kind of "exec" line that may occur; another would come from the
        // rehearsal.
        for (const QString &line : db.journal())
            QVERIFY2(!line.startsWith(QLatin1String("exec ")) || line.contains(QLatin1String("PENDING_MARK")),
                     qPrintable(line));
    }

    // A kept snapshot that was cut short is not rehearsed on; it is set
    // aside, and the next rehearsal with the same --snapshot takes a new one.
    void aDamagedSnapshotIsRefusedAndTheNextRehearsalTakesANewOne()
    {
        StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                       {"Key", "1"}});
        const QString plan = settings->home() + QStringLiteral("/plan.log");
        const QString snapshot = settings->home() + QStringLiteral("/snapshot.sql");
        // The same arguments serve all the runs below, so their different results come from the
        // state of the snapshot file alone.
        const QStringList arguments{"--rehearse", "--snapshot", snapshot, "install", "--log", plan};
        // The first run takes the snapshot that is damaged next.
        QCOMPARE(runDbupdate(arguments, *settings).exitCode, 0);

        QFile file(snapshot);
        // ReadWrite keeps the contents on opening, whereas WriteOnly would empty the file and
        // leave nothing to halve.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 2));
        file.close();
        const ProgramRun refused = runDbupdate(arguments, *settings);
        QCOMPARE(refused.exitCode, 3);
        QVERIFY2(refused.output.contains(QStringLiteral("The snapshot \"%1\" is cut short").arg(snapshot)),
                 qPrintable(refused.output));
        QVERIFY2(refused.output.contains(QStringLiteral("moved to \"%1.refused\"").arg(snapshot)),
                 qPrintable(refused.output));
        // The damaged file has to be moved and not merely copied. If it stayed under its own name,
        // the next rehearsal would find it and be refused again.
        QVERIFY(!QFile::exists(snapshot));
        // The file still holds live data under its new name, so it must stay closed to other
        // users.
        QCOMPARE(accessBits(snapshot + QStringLiteral(".refused")), QFile::ReadOwner | QFile::WriteOwner);

        const ProgramRun next = runDbupdate(arguments, *settings);
        QVERIFY2(next.exitCode == 0, qPrintable(next.output));
        QVERIFY(fileText(plan).contains(QStringLiteral("\nsnapshot: reading the live schema, SELECTs only\n")));
        QVERIFY(QFile::exists(snapshot));

        // A second refused snapshot takes a name of its own: the first keeps
        // its bytes.
        const QByteArray firstRefused = fileBytes(snapshot + QStringLiteral(".refused"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(file.size() / 3));
        file.close();
        // The QFile object goes by name, so the second cut hit the new snapshot and not the one
        // set aside. As ".refused" is taken by then, this one must become ".refused-2".
        const ProgramRun again = runDbupdate(arguments, *settings);
        QCOMPARE(again.exitCode, 3);
        QVERIFY2(again.output.contains(QStringLiteral("moved to \"%1.refused-2\"").arg(snapshot)),
                 qPrintable(again.output));
        QCOMPARE(fileBytes(snapshot + QStringLiteral(".refused")), firstRefused);
        QVERIFY(QFile::exists(snapshot + QStringLiteral(".refused-2")));
    }

    // A killed rehearsal leaves its copies of the live data; the next one
    // removes them, and its own at its end.
    void noCopiesOfLiveDataLeftBehind()
    {
        StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                       {"Key", "1"}});
        // A temporary folder inside the test's own settings, handed to the program as TMPDIR. The
        // count of leftovers therefore cannot include work folders of other rehearsals on the same
        // machine.
        const QDir temp(settings->home() + QStringLiteral("/tmp"));
        QVERIFY(temp.mkpath(QStringLiteral(".")));
        const QMap<QString, QString> environment{{"TMPDIR", temp.path()}};
        // Lists the disk again at each call, since the program creates and removes these folders
        // while the test is running.
        const auto workFolders = [&] { return temp.entryList({"dbupdate-rehearsal-*"}, QDir::Dirs | QDir::NoDotAndDotDot); };
        const QStringList arguments{"--rehearse", "install", "--log", settings->home() + QStringLiteral("/plan.log")};

        const std::unique_ptr<QProcess> killed = startDbupdate(arguments, *settings, false, environment);
        // Waits until a work folder exists, so that the kill leaves something behind. The second
        // condition ends the wait early if the program has already stopped, instead of using up
        // the full 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!workFolders().isEmpty() || killed->state() == QProcess::NotRunning, 60000);
        // kill() sends SIGKILL on Unix, which a program cannot catch, so none of its own tidying
        // up can run. Waiting for its end keeps the folders from changing while they are counted.
        killed->kill();
        killed->waitForFinished();
        // Its own, and the snapshot's when it was killed while taking it.
        const qsizetype left = workFolders().size();
        QVERIFY(left >= 1);

        // Needs the same environment as the killed run, or it would look for leftovers in another
        // temporary folder.
        const ProgramRun next = runDbupdate(arguments, *settings, false, environment);
        QVERIFY2(next.exitCode == 0, qPrintable(next.output));
        QCOMPARE(workFolders(), QStringList{});
        // The count comes from what was really found, and the wording follows it: 1 gives
        // "removed: 1 work folder of ...", 2 gives "removed: 2 work folders of ...".
        QVERIFY(fileText(settings->home() + QStringLiteral("/plan.log"))
                    .contains(QStringLiteral("\nremoved: %1 %2 of rehearsals that were killed\n")
                                  .arg(left)
                                  .arg(left == 1 ? "work folder" : "work folders")));
    }

    // Cyrillic reaches a WE8MSWIN1252 database as its replacement character:
    // the plan shows, under the statement, the text the database keeps.
    void thePlanShowsWhatTheCharacterSetKeeps()
    {
        // The character set is declared in a statement put in front of the demo's dump, so the
        // tables and rows are the demo's and only the encoding differs.
        StandInDb db{QStringLiteral("CREATE DATABASE CHARACTER SET WE8MSWIN1252 NATIONAL CHARACTER SET AL16UTF16;\n") +
                     StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql")).dumpText()};
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                       {"Key", "1"}});
        const QString plan = settings->home() + QStringLiteral("/plan.log");
        const ProgramRun run = runDbupdate({"--rehearse", "install", "--log", plan}, *settings);
        // Lost letters do not count as a failed step: the exit code stays 0, and the plan is where
        // the loss becomes visible.
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        const QString record = fileText(plan);
        // Each Cyrillic letter turns into one "¿" while ASCII stays: "Чтение" becomes six of them,
        // and "Tg(Ф)" becomes "Tg(¿)". The indented line has to follow its statement directly, as
        // both are searched for as one text.
        QVERIFY2(record.contains(QStringLiteral(
                     "\nexec ok: INSERT INTO type_task(type_id,name,access_) VALUES(34,'Чтение журнала событий по Tg(Ф)',1)\n"
                     "    the database keeps it as: INSERT INTO type_task(type_id,name,access_) "
                     "VALUES(34,'¿¿¿¿¿¿ ¿¿¿¿¿¿¿ ¿¿¿¿¿¿¿ ¿¿ Tg(¿)',1)\n")),
                 qPrintable(record.left(3000)));
        // Text the character set holds is not repeated.
        QVERIFY(!record.contains(QStringLiteral("keeps it as: SELECT")));
    }

    // The budget asked for is the one the plan names; the demo's rows fit it.
    void memoryBudgetReachesThePlan()
    {
        StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                       {"Key", "1"}});
        const QString plan = settings->home() + QStringLiteral("/plan.txt");
        // The option counts megabytes, so this asks for the smallest budget that is accepted.
        const ProgramRun run = runDbupdate({"--rehearse", "--rehearse-memory", "1", "install", "--log", plan}, *settings);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        const QString record = fileText(plan);
        // This line shows that the option arrived, and "could not hold: nothing" below it that the
        // budget did not cut a table. A larger demo could break the second check without any
        // change to the program.
        QVERIFY2(record.contains(QStringLiteral("\nmemory budget: 1 MB for the rows copied\n")), qPrintable(record.left(3000)));
        QVERIFY(record.contains(QStringLiteral("\ncould not hold: nothing\n")));
    }

    void badRehearsalArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("snapshot without rehearse") << QStringList{"--snapshot", "x.sql"} << "belong to --rehearse";
        // Text that is not a number must be refused with the valid range and the given word, not
        // read as zero.
        QTest::newRow("no row count") << QStringList{"--rehearse", "--rehearse-rows", "none"}
                                      << "--rehearse-rows needs a whole number of rows from 1 to 9223372036854775807, "
                                         "not \"none\"";
        // One more than 9223372036854775807, which is 2^63 - 1, the largest signed 64-bit value.
        // The message must quote the argument as typed, not a wrapped number.
        QTest::newRow("rows past what a count holds")
            << QStringList{"--rehearse", "--rehearse-rows", "9223372036854775808"}
            << "--rehearse-rows needs a whole number of rows from 1 to 9223372036854775807, not \"9223372036854775808\"";
        // Here the number itself fits into 64 bits, but not once it is turned into bytes. (2^63 -
        // 1) / 2^20, rounded down, is 8796093022207, which is therefore the upper limit in the
        // message.
        QTest::newRow("megabytes past what the bytes hold")
            << QStringList{"--rehearse", "--rehearse-memory", "9223372036854775807"}
            << "--rehearse-memory needs a whole number of megabytes from 1 to 8796093022207, not "
               "\"9223372036854775807\"";
        // --snapshot is the last argument, so no file name follows it.
        QTest::newRow("no file") << QStringList{"--rehearse", "--snapshot"} << "needs the name of a file";
    }
    void badRehearsalArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // No login is written to the settings for these rows. Exit code 3 also stands for a failed
        // connection, so the message is what proves that the arguments were the reason.
        const ProgramRun run = runDbupdate(arguments, *settings);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.output.contains(message), qPrintable(run.output));
    }
};

QTEST_MAIN(RehearseTest)
#include "RehearseTest.moc"
