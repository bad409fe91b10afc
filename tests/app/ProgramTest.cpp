/*
 * Runs the program under many settings, arguments and lock files, and checks its exit code, its
 * output and the bytes it leaves on disk. Part of the tests call runProgram in this process:
 * setupFor joins scripted dialogs, a session opener and the upgrade's phases into one
 * ProgramSetup. Others start dbupdate through runDbupdate, without a display, and read back its
 * exit code and text. There the word "cancelled" in the output is the sign that a run got as far
 * as the login, since a refusal and a cancelled login both end with code 3. The settings are made
 * anew before each test row, so whatever a test plants has to be written before its run starts.
 */
#include "ShellTestSupport.h"

#include "app/CommandLine.h"
#include "app/InstanceLock.h"
#include "app/Program.h"
#include "app/RunRecord.h"
#include "app/SystemTexts.h"
#include "engine/DbError.h"
#include "support/Files.h"
#include "support/ScriptedSession.h"
#include "upgrade/Upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace dbu;
using namespace dbu::test;

namespace {

// The key between two helpers: scriptedDatabase makes exactly this text fail, and runScript sends
// it for the letter b. Both must use the same string, or a step meant to fail would succeed.
const QString failing = QStringLiteral("UPDATE BUSY SET X = 1");

// Gives an opener that lets in one user with one password. It reads both back from the connection
// string, so a test also checks what the program made of its settings. With other credentials it
// throws Oracle's logon error, which drives the program into its retry dialog.
SessionOpener scriptedDatabase(const QString &user, const QString &password)
{
    // Captured by value because the opener is called after this function has returned, when
    // references to its parameters would dangle.
    return [=](const QString &connectionString) -> std::unique_ptr<Session> {
        const ConnectionAttributes a = connectionAttributes(connectionString);
        if (a.user != user || a.password != password)
            throw DbError("ORA-01017: invalid username/password; logon denied");
        // Every call makes a new session with the failing statement registered again, so a second
        // connection behaves like the first.
        auto session = std::make_unique<ScriptedSession>();
        session->fail(failing, "ORA-01653: unable to extend table by 128 in tablespace USERS");
        return session;
    };
}

// g: a step that succeeds, b: one that fails, x: an error that ends the run.
void runScript(Upgrade &u, const QString &script)
{
    // A failed step does not end the loop here: "gbg" sends good, failing, good, and the run is
    // expected to finish with code 1. With "gx" one step runs, then the exception leaves the
    // phases and the code is 2 when unattended.
    for (QChar c : script) {
        if (c == u'x')
            throw DbError("ORA-03113: end-of-file on communication channel");
        // The text has to be set before Restructure, which is given just the step's title. Any
        // letter other than b and x counts as a good step.
        u.session().setText(c == u'b' ? failing : QStringLiteral("UPDATE T SET X = 1"));
        u.Restructure(QStringLiteral("Шаг"));
    }
}

// Builds the setup for a run inside this process. dialogs is kept as a pointer, so the caller's
// object must outlive the run; the other arguments are moved in.
ProgramSetup setupFor(Dialogs &dialogs, SessionOpener opener, QStringList arguments, bool unattended,
                      std::function<void(Upgrade &)> phases)
{
    ProgramSetup setup;
    setup.dialogs = &dialogs;
    setup.openSession = std::move(opener);
    // The install switch comes from the program's own parser, so the flag and the argument list
    // agree. It must be read before the next line moves the list away.
    setup.install = CommandLine::parse(arguments).install;
    setup.arguments = std::move(arguments);
    setup.unattended = unattended;
    setup.phases = std::move(phases);
    return setup;
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;

private slots:
    // Runs once, ahead of all tests, so that the configuration folder is already isolated when the
    // first settings object is made.
    void initTestCase() { isolateConfigHome(); }
    // Qt Test calls this before every test function and every data row. emplace destroys the
    // previous settings before it makes the new ones, so two never overlap.
    void init() { settings.emplace(); }

    // The codes in the rows: 0 when all steps succeeded or there was nothing to do, 1 when a step
    // failed but the run went on, 2 when an error ended it, 3 when no run took place.
    void exitCodes_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("unattended");
        QTest::addColumn<int>("exitCode");

        // Key=1 with the credentials the scripted database accepts, so these rows connect without
        // a login dialog. The row with Key=0 is the one that asks.
        const QByteArray good = "[General]\nKey=1\nPass=tiger\nUser=scott\nDB=orcl\n";
        QTest::newRow("nothing to do") << good << "" << QStringList{} << false << 0;
        QTest::newRow("install, all good") << good << "gg" << QStringList{"install"} << false << 0;
        QTest::newRow("install, a failed step") << good << "gbg" << QStringList{"install"} << false << 1;
        QTest::newRow("unattended, error ends the run") << good << "gx" << QStringList{"install"} << true << 2;
        QTest::newRow("login cancelled") << QByteArray("[General]\nKey=0\n") << "g" << QStringList{} << false << 3;
        // The bytes of the user name are not valid UTF-8, so the settings cannot be read in full
        // and the expected outcome is code 3, with no step run.
        QTest::newRow("unattended, settings unreadable")
            << QByteArray("[General]\nKey=1\nUser=\xc8\xe2\xe0\xed\xee\xe2\n") << "g"
            << QStringList{"install"} << true << 3;
    }
    void exitCodes()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, script);
        QFETCH(QStringList, arguments);
        QFETCH(bool, unattended);
        // Written as raw bytes: passing through a QString would change the invalid sequence before
        // the program saw it.
        settings->writeRaw(stored);

        ScriptedDialogs dialogs;
        // The answer waits for a login dialog; rows that connect at once leave it unused.
        dialogs.cancel();
        QTimer guard; // ends a hung event loop so the failure shows
        guard.setSingleShot(true);
        // 99 is not among the codes of the table, so a run that returns it cannot pass for a good
        // one.
        guard.callOnTimeout([] { QCoreApplication::exit(99); });
        guard.start(60000);
        const int code = runProgram(setupFor(dialogs, scriptedDatabase("scott", "tiger"), arguments, unattended,
                                              [script](Upgrade &u) { runScript(u, script); }));
        QTEST(code, "exitCode");
    }

    // What the settings held after the login is written first at exit, the
    // cancelled retry dialog last.
    void cancelledRetryIsTheLastWriter()
    {
        // The stored password differs from the "tiger" the opener wants, so the first connection
        // fails and the retry dialog comes up although Key is 1.
        settings->set({{"Pass", "bad"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        ScriptedDialogs dialogs;
        // The fields are filled in and then false is returned, which means cancel. The values must
        // be set before the return, as it is these abandoned entries that should reach the
        // settings.
        dialogs.answer([](LoginFields &d) {
            fillDialog(d, "newdb", "newuser", "newpass", true);
            return false;
        });
        // The phases are an empty function. Calling it would throw, but with the login cancelled
        // the run ends before its phases.
        const int code = runProgram(setupFor(dialogs, scriptedDatabase("scott", "tiger"), {}, false, {}));
        QCOMPARE(code, exitcode::noRun);
        const QMap<QString, QString> expected{
            {"Pass", "newpass"}, {"User", "newuser"}, {"DB", "newdb"}, {"Key", "1"}};
        // The whole map is compared, so a value left from before the dialog or an extra key fails
        // as well. Key stays 1 because the dialog was filled with the password to be remembered.
        QCOMPARE(settings->values(), expected);
    }

    // Key absent: connects without asking, and at exit the password is dropped.
    void notRememberedPasswordIsDroppedAtExit()
    {
        // Key is left out on purpose: a missing key is not treated like 0 at the start, where 0
        // would bring up the login, yet 0 is what gets written at exit.
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}});
        ScriptedDialogs dialogs;
        const int code = runProgram(setupFor(dialogs, scriptedDatabase("scott", "tiger"), {}, false, [](Upgrade &) {}));
        QCOMPARE(code, exitcode::completed);
        QCOMPARE(dialogs.dialogsShown, 0);
        // The password entry stays in the file with an empty value; it is not removed.
        const QMap<QString, QString> expected{{"Pass", ""}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "0"}};
        QCOMPARE(settings->values(), expected);
    }

    // Qt guesses the format of a message text unless told otherwise, and one with tags in it would
    // be drawn as rich text, with the tags gone. A database error has to be shown letter by
    // letter, so the format is checked along with the text.
    void messageBoxShowsMarkupAsText()
    {
        // Must come before the box is opened, since it is this helper that accepts the box. The
        // result is read afterwards, when the box has filled it in.
        const auto shown = acceptNextMessageBox();
        WidgetDialogs().messageBox(Dialogs::Icon::Stop, "dbupdate", "ORA-20001: <b>bold</b>");
        QCOMPARE(shown->format, Qt::PlainText);
        QCOMPARE(shown->text, QStringLiteral("ORA-20001: <b>bold</b>"));
    }

    // With no platform named, either display variable is enough. A named platform decides by
    // itself: offscreen and minimal show nothing to a user even when an X display is set, xcb
    // needs the X display, wayland needs the Wayland one, and an unknown platform is taken at its
    // word.
    void displayDetection_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<bool>("available");
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << false;
        QTest::newRow("X11") << QByteArray() << QByteArray(":0") << QByteArray() << true;
        QTest::newRow("Wayland") << QByteArray() << QByteArray() << QByteArray("wayland-0") << true;
        QTest::newRow("offscreen") << QByteArray("offscreen") << QByteArray(":0") << QByteArray() << false;
        QTest::newRow("minimal") << QByteArray("minimal") << QByteArray() << QByteArray() << false;
        QTest::newRow("xcb with its display") << QByteArray("xcb") << QByteArray(":1") << QByteArray() << true;
        QTest::newRow("xcb without a display") << QByteArray("xcb") << QByteArray() << QByteArray() << false;
        // An X display is set but the platform asks for Wayland, so ":0" must not count.
        QTest::newRow("wayland without a display") << QByteArray("wayland") << QByteArray(":0") << QByteArray()
                                                   << false;
        QTest::newRow("another platform") << QByteArray("eglfs") << QByteArray() << QByteArray() << true;
    }
    void displayDetection()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        // The three values are passed as arguments, so the rows can be tried without changing this
        // process's environment.
        QTEST(displayAvailable(platform, display, wayland), "available");
    }

    // Nothing is stored beforehand, so the final check shows that the program stopped without even
    // creating a settings file.
    void withoutDisplayAndInstallItSaysSo()
    {
        const ProgramRun run = runDbupdate({}, *settings, false);
        QCOMPARE(run.exitCode, exitcode::noRun);
        QVERIFY2(run.output.contains("needs a display"), qPrintable(run.output));
        QVERIFY(!settings->exists());
    }

    // Code 3 in the last three rows has different causes. "--log" without a file is a usage error;
    // "-install" is not the switch, so the program wants its window and finds no display; "/S
    // install" is a real install that gets to the login, which counts as cancelled.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // Four spellings of the same request, all of which must print the usage and end with 0.
        for (const char *help : {"--help", "-h", "-?", "/?"})
            QTest::newRow(help) << QStringList{help} << 0 << "--log FILE";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "dbupdate 7.5";
        QTest::newRow("log without a file") << QStringList{"install", "--log"} << 3 << "--log needs";
        QTest::newRow("a dash before install") << QStringList{"-install"} << 3 << "argument \"-install\" ignored";
        QTest::newRow("an installer's own argument") << QStringList{"/S", "install"} << 3 << "argument \"/S\" ignored";
    }
    // Without a display: help and version need none; the rest reach the
    // settings (none here: the login counts as cancelled, or there is no display).
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        const ProgramRun run = runDbupdate(arguments, *settings, false);
        QTEST(run.exitCode, "exitCode");
        QFETCH(QString, says);
        QVERIFY2(run.output.contains(says), qPrintable(run.output));
    }

    // An unknown option in the program's own form stops before the login,
    // with the usage and the option meant when one is near; what installers
    // pass in other forms is ignored with a warning and the run goes on
    // (here to the login, which headless counts as cancelled).
    void mistypedOptionsStopBeforeTheLogin_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("says");
        // The exit code is 3 in all rows, whether the program stopped at the option or went on to
        // a cancelled login. This column and the texts in "says" tell the two apart.
        QTest::addColumn<QString>("neverSays");
        const QString usage = QStringLiteral("Usage: dbupdate [install]");
        // The question mark right after the name matters: it keeps --rehearse-rows from passing as
        // the suggestion here.
        QTest::newRow("--rehersal") << QStringList{"--rehersal", "install"} << 3
                                    << QStringList{"unknown option --rehersal; did you mean --rehearse?", usage}
                                    << "cancelled";
        QTest::newRow("letter case") << QStringList{"install", "--REHEARSE"} << 3
                                     << QStringList{"did you mean --rehearse?"} << "cancelled";
        // The value is cut off at the equals sign before the name is compared and reported, so the
        // message says --lgo without run.log.
        QTest::newRow("with a value") << QStringList{"install", "--lgo=run.log"} << 3
                                      << QStringList{"unknown option --lgo; did you mean --log?", usage} << "cancelled";
        // Two known options begin alike. The swapped letters must lead to the longer one, though
        // --rehearse itself was also given.
        QTest::newRow("a swap in a long one") << QStringList{"install", "--rehearse", "--rehaerse-rows", "5"} << 3
                                              << QStringList{"did you mean --rehearse-rows?"} << "cancelled";
        QTest::newRow("nothing near") << QStringList{"--quiet", "install"} << 3
                                      << QStringList{"unknown option --quiet (", usage} << "did you mean";
        // Here the word meant has no dashes, so the usual suggestion would mislead and a message
        // of its own is expected.
        QTest::newRow("--install") << QStringList{"--install"} << 3
                                   << QStringList{"unknown option --install; the switch is written install"}
                                   << "cancelled";
        QTest::newRow("single dash") << QStringList{"-q", "install"} << 3
                                     << QStringList{"argument \"-q\" ignored", "cancelled"} << "unknown option";
        QTest::newRow("slash") << QStringList{"install", "/S"} << 3
                               << QStringList{"argument \"/S\" ignored", "cancelled"} << "unknown option";
        QTest::newRow("a plain word") << QStringList{"install", "rehersal"} << 3
                                      << QStringList{"argument \"rehersal\" ignored", "cancelled"} << "Usage";
        // Two dashes with nothing after them name no option, so they are ignored with a warning
        // like an installer's argument.
        QTest::newRow("two dashes alone") << QStringList{"install", "--"} << 3
                                          << QStringList{"argument \"--\" ignored", "cancelled"} << "Usage";
    }
    void mistypedOptionsStopBeforeTheLogin()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, says);
        QFETCH(QString, neverSays);
        // Key is 0 so that a run which gets past its arguments has to ask for the login; without a
        // display that prints "cancelled".
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "0"}});
        const ProgramRun run = runDbupdate(arguments, *settings, false);
        QTEST(run.exitCode, "exitCode");
        for (const QString &said : says)
            QVERIFY2(run.output.contains(said), qPrintable(run.output));
        QVERIFY2(!run.output.contains(neverSays), qPrintable(run.output));
    }

    void secondRunWithTheSameSettingsIsRefused()
    {
        settings->set({{"Key", "0"}});
        // Held until the function returns, so the lock is still taken when the run with other
        // settings starts further down.
        InstanceLock held;
        QString message;
        QVERIFY2(held.acquire(message), qPrintable(message));
        const ProgramRun refused = runDbupdate({"install"}, *settings, false);
        QCOMPARE(refused.exitCode, exitcode::noRun);
        // The holder is this test process, so the number in the message must be its own.
        QVERIFY2(refused.output.contains(
                     QStringLiteral("dbupdate is already running (process %1)").arg(QCoreApplication::applicationPid())),
                 qPrintable(refused.output));
        QVERIFY(!refused.output.contains("cancelled"));

        IsolatedSettings other; // settings of their own: not blocked
        other.set({{"Key", "0"}});
        // Reaching the login while the first lock is still held shows that the lock belongs to one
        // set of settings, not to the machine or the user.
        QVERIFY(runDbupdate({"install"}, other, false).output.contains("cancelled"));
    }

    // Only a run that holds the lock blocks: whatever a file no run holds
    // says (the number of a process that is gone, of another program, even
    // of one named dbupdate), it is taken over.
    void lockThatNoRunHoldsDoesNotBlock_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The number lies far above the highest process number Linux hands out, so it cannot
        // belong to a running process.
        QTest::newRow("a process that is gone")
            << "2147483000\ndbupdate\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\xff\xfe\0 garbage\n\n");
        QTest::newRow("process 0") << QByteArray("0\n");
        // The names in braces are replaced in the test itself, because process numbers are not
        // known until it runs.
        QTest::newRow("a running program, not dbupdate") << QByteArray("{this test}");
        QTest::newRow("a running program named dbupdate") << QByteArray("{named dbupdate}");
    }
    void lockThatNoRunHoldsDoesNotBlock()
    {
        QFETCH(QByteArray, content);
        settings->set({{"Key", "0"}});
        QProcess namedDbupdate;
        if (content == "{this test}") {
            content = QByteArray::number(QCoreApplication::applicationPid()) + "\n";
        } else if (content == "{named dbupdate}") {
            // A copy of sleep under the name dbupdate gives a live process with the right name
            // that holds no lock. A check by number and name alone would take it for another run.
            const QString program = settings->home() + QStringLiteral("/dbupdate");
            QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
            namedDbupdate.start(program, {"60"});
            QVERIFY(namedDbupdate.waitForStarted());
            content = QByteArray::number(namedDbupdate.processId()) + "\n";
        }
        // Written as a plain file without taking the lock, which is the state a run leaves when it
        // dies.
        QFile stale(InstanceLock::lockPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(content);
        stale.close();
        const ProgramRun run = runDbupdate({"install"}, *settings, false);
        // "cancelled" proves that the run took the file over and went on to the login.
        QVERIFY2(run.output.contains("cancelled") && !run.output.contains("already running"), qPrintable(run.output));
        QVERIFY2(!QFile::exists(InstanceLock::lockPath()), "a run removes its lock file at its end");
        // In rows that started no helper the process is NotRunning and there is nothing to end.
        // Otherwise it is killed and waited for, so that it does not sleep on for its 60 seconds.
        if (namedDbupdate.state() != QProcess::NotRunning) {
            namedDbupdate.kill();
            namedDbupdate.waitForFinished();
        }
    }

    // The lock is taken by one at a time, in one process as across them, and
    // the file then names its holder.
    void lockIsHeldByOneAtATime()
    {
        settings->set({{"Key", "0"}});
        const QString path = InstanceLock::lockPath();
        QFile garbage(path);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // These 13 bytes are longer than a process number with its newline. If the lock were
        // written over them without truncating, a tail would stay and the exact comparison below
        // would fail.
        garbage.write("not a number\n");
        garbage.close();
        const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + "\n";
        QString message;
        {
            // The block sets the lifetime of the locks: at its closing brace both objects are
            // destroyed, and the file must then be gone.
            InstanceLock first;
            QVERIFY2(first.acquire(message), qPrintable(message));
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), holder);
            // A second object in the same process. POSIX record locks, which belong to a process,
            // would let it in, so the refusal has to work between objects too.
            InstanceLock second;
            QVERIFY(!second.acquire(message));
            QVERIFY2(message.contains(QStringLiteral("already running (process %1)")
                                          .arg(QCoreApplication::applicationPid())),
                     qPrintable(message));
        }
        QVERIFY(!QFile::exists(path));
        InstanceLock third;
        // After the release the lock can be taken again, even though an attempt in between had
        // failed.
        QVERIFY2(third.acquire(message), qPrintable(message));
    }

    // The lock file is written whatever it holds, so one that stands for
    // another file is refused naming it, before connecting, and that file
    // keeps every byte.
    void lockFileThatStandsForAnotherFileIsRefused_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("says");
        QTest::newRow("a symbolic link") << "symlink" << "is a symbolic link";
        // The file has 2 names because its own and the lock's now lead to the same data. Writing
        // through either would change both.
        QTest::newRow("a hard link") << "hardlink" << "has 2 names (hard links)";
        QTest::newRow("a pipe") << "fifo" << "is not a regular file";
    }
    void lockFileThatStandsForAnotherFileIsRefused()
    {
        QFETCH(QString, plant);
        settings->set({{"Key", "0"}});
        // Nothing may exist at this path yet, as making a link or a pipe fails when the name is
        // taken.
        const QString lock = InstanceLock::lockPath();
        const QString victim = settings->home() + QStringLiteral("/db.sql");
        const QByteArray precious("CREATE USER U IDENTIFIED BY p;\n");
        QVERIFY(writeWholeFile(victim, precious));
        if (plant == "symlink")
            QVERIFY(QFile::link(victim, lock));
        else if (plant == "hardlink")
            QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(lock).constData()), 0);
        else
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        // For the pipe this also shows that the run does not hang: opening a pipe for writing
        // normally waits until some process reads it.
        const ProgramRun run = runDbupdate({"install"}, *settings, false);
        QCOMPARE(run.exitCode, exitcode::noRun);
        QFETCH(QString, says);
        QVERIFY2(run.output.contains(QStringLiteral("the lock file %1 %2").arg(lock, says)), qPrintable(run.output));
        QVERIFY2(!run.output.contains("cancelled"), qPrintable(run.output));
        QCOMPARE(fileBytes(victim), precious);
        // Succeeds only if the refused run left the planted entry in place. For the symbolic link
        // this removes the link and not the file behind it.
        QVERIFY(QFile::remove(lock));
    }

    // --log and --snapshot never name a file the run reads, or another
    // program's file: refused before connecting, with exit code 3.
    void outputsNeverReplaceWhatTheRunReads_data()
    {
        QTest::addColumn<QStringList>("arguments"); // {db}, {link}, {settings}, {new}, {record}: files of the test
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("refused");
        // The path differs from the database's, so comparing names is not enough; both have to be
        // recognised as one file.
        QTest::newRow("the database, by a link") << QStringList{"install", "--log", "{link}"}
                                                 << "it is the database file" << true;
        QTest::newRow("the settings") << QStringList{"install", "--log", "{settings}"}
                                      << "it is the connection settings file" << true;
        // An empty file holds nothing that marks it as another program's, so it has to be
        // recognised as the lock file by its place.
        QTest::newRow("the lock file, empty") << QStringList{"install", "--log", "{lock}"}
                                              << "it is the lock file of dbupdate" << true;
        QTest::newRow("another program's file") << QStringList{"install", "--log", "{other}"}
                                                << "is not a run record of dbupdate" << true;
        QTest::newRow("the database, rehearsing") << QStringList{"--rehearse", "install", "--log", "{db}"}
                                                  << "it is the database file" << true;
        // The file does not exist before the run, so the clash has to be found from the two paths
        // alone.
        QTest::newRow("the snapshot as the plan")
            << QStringList{"--rehearse", "install", "--snapshot", "{new}", "--log", "{new}"}
            << "it is the rehearsal's snapshot" << true;
        QTest::newRow("the database as the snapshot")
            << QStringList{"--rehearse", "install", "--snapshot", "{link}"} << "--snapshot " << true;
        QTest::newRow("in a missing folder") << QStringList{"install", "--log", "{missing}"}
                                             << "--log {missing}: cannot create it: No such file or directory" << true;
        QTest::newRow("a pipe nobody reads") << QStringList{"install", "--log", "{pipe}"}
                                             << "--log {pipe}: cannot write it: it is a pipe that no process reads"
                                             << true;
        // One of the two rows that are accepted. The old record begins with the line of a dbupdate
        // record, which is what permits replacing it, even though it names version 7.4.
        QTest::newRow("an earlier record") << QStringList{"install", "--log", "{record}"} << "; run record: {record}"
                                           << false;
        // On Linux this device can be opened, but every write fails for lack of space. The failure
        // therefore shows up while the record is being written, not as a refusal.
        QTest::newRow("a device that is full") << QStringList{"install", "--log", "/dev/full"}
                                               << "the run record /dev/full could not be written in full: " << false;
    }
    // The system's reasons on stderr and in the record are English whatever
    // the user's language (the window's own texts are Russian).
    void systemErrorsAreEnglishOnStderr_data()
    {
        // {home} stands for the settings' folder, which is new for each row and so cannot be
        // written into the table.
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("says");
        QTest::newRow("a full device") << "/dev/full" << "could not be written in full: No space left on device";
        QTest::newRow("a missing folder") << "{home}/no/such/folder/run.log"
                                          << "{home}/no/such/folder/run.log: cannot create it: No such file or directory";
    }
    void systemErrorsAreEnglishOnStderr()
    {
        QFETCH(QString, log);
        QFETCH(QString, says);
        if (log == QLatin1String("/dev/full") && !QFileInfo::exists(log))
            QSKIP("no /dev/full here");
        log.replace("{home}", settings->home());
        says.replace("{home}", settings->home());
        settings->set({{"Key", "0"}});
        // LC_ALL outranks LANG and the other locale variables, so the program really starts with
        // Russian as its language, where the C library's own error texts could come out
        // translated.
        const ProgramRun run = runDbupdate({"install", "--log", log}, *settings, false,
                                           {{"LANG", "ru_RU.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}});
        QVERIFY2(run.output.contains(says), qPrintable(run.output));
    }

    void outputsNeverReplaceWhatTheRunReads()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        QFETCH(bool, refused);
        const QDir home(settings->home());
        const QByteArray database = "CREATE USER METER IDENTIFIED BY pw;\n";
        const QByteArray other = "a user's notes\n";
        const QByteArray record = "dbupdate 7.4, run record\nexit code: 0\n";
        const QMap<QString, QByteArray> files{{"db.sql", database}, {"notes.txt", other}, {"old.log", record}};
        // Each file is closed when its QFile leaves the loop body, so the content is on the disk
        // before the program starts.
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile f(home.filePath(it.key()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
        QVERIFY(QFile::link(home.filePath("db.sql"), home.filePath("db-link.sql")));
        // No process opens this pipe for reading, which is the very condition its row is about.
        QCOMPARE(::mkfifo(QFile::encodeName(home.filePath("pipe")).constData(), 0600), 0);
        // The connection setting names db.sql itself, which makes it a file the run reads. Key is
        // 0 so that accepted rows stop at the login and do not go on to change it.
        settings->set({{"oracle_provider", "Emulator"}, {"DB", home.filePath("db.sql")}, {"Key", "0"}});
        QFile settingsFile(settings->file());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        // Taken after the settings are complete and before the run, so that any byte the program
        // changes shows in the comparison.
        const QByteArray settingsBefore = settingsFile.readAll();
        QFile emptyLock(InstanceLock::lockPath()); // left by a run that ended before it wrote its number
        QVERIFY(emptyLock.open(QIODevice::WriteOnly));
        emptyLock.close();
        const QMap<QString, QString> names{{"{db}", home.filePath("db.sql")},
                                           {"{link}", home.filePath("db-link.sql")},
                                           {"{settings}", settings->file()},
                                           {"{other}", home.filePath("notes.txt")},
                                           {"{new}", home.filePath("new.sql")},
                                           {"{record}", home.filePath("old.log")},
                                           {"{lock}", InstanceLock::lockPath()},
                                           {"{missing}", home.filePath("missing/run.log")},
                                           {"{pipe}", home.filePath("pipe")}};
        // Arguments and expected messages get the same replacements, because the messages quote
        // the path that was given. The braces keep a placeholder from matching inside an ordinary
        // argument.
        for (auto it = names.begin(); it != names.end(); ++it) {
            arguments.replaceInStrings(it.key(), it.value());
            says.replace(it.key(), it.value());
        }

        const ProgramRun run = runDbupdate(arguments, *settings, false);
        // Holds for accepted rows too, since their login is cancelled. The check for "cancelled"
        // below separates a refusal from a run that went on.
        QCOMPARE(run.exitCode, exitcode::noRun);
        QVERIFY2(run.output.contains(says), qPrintable(run.output));
        QCOMPARE(run.output.contains("cancelled"), !refused); // refused before the login
        // A device that took none of the text must not be announced as the place where the record
        // can be found.
        QVERIFY2(!run.output.contains("run record: /dev/full"), qPrintable(run.output));
        QFile db(home.filePath("db.sql"));
        QVERIFY(db.open(QIODevice::ReadOnly));
        QCOMPARE(db.readAll(), database);
        QVERIFY2(!QFile::exists(home.filePath("db.sql.journal")), "nothing connected to the database");
        settingsFile.seek(0);
        QCOMPARE(settingsFile.readAll(), settingsBefore);
        QFile notes(home.filePath("notes.txt"));
        QVERIFY(notes.open(QIODevice::ReadOnly));
        QCOMPARE(notes.readAll(), other);
        // The row that names this file for both outputs is refused before either is created.
        QCOMPARE(QFile::exists(home.filePath("new.sql")), false);
        // True for the earlier record alone. The old file must be replaced, not added to: the new
        // heading comes first and "exit code: 0" is gone, as this run ends with 3.
        if (!refused && arguments.contains(home.filePath("old.log"))) {
            QFile replaced(home.filePath("old.log"));
            QVERIFY(replaced.open(QIODevice::ReadOnly));
            const QByteArray now = replaced.readAll();
            QVERIFY2(now.startsWith(RunRecord::firstLine().toUtf8() + "\n") && !now.contains("exit code: 0"),
                     now.constData());
        }
    }

    // Qt's typed forms are the user and password they spell: the run
    // connects with them, and the file stays as it was.
    void typedFormsAreStringsThroughARun()
    {
        // QSettings reads such values as typed data and would turn the first into "tiger". The
        // program has to take them as they are written.
        const QByteArray text = "[General]\nKey=1\nPass=@ByteArray(tiger)\nUser=@Variant(scott)\nDB=@String(orcl)\n";
        settings->writeRaw(text);
        ScriptedDialogs dialogs;
        // The opener accepts just the full literal texts. Had either been decoded, it would refuse
        // the logon and a dialog would appear, which the count of dialogs below rules out.
        const int code = runProgram(setupFor(dialogs, scriptedDatabase("@Variant(scott)", "@ByteArray(tiger)"), {},
                                             false, [](Upgrade &) {}));
        QCOMPARE(code, exitcode::completed);
        QCOMPARE(dialogs.dialogsShown, 0);
        QVERIFY(dialogs.messages.empty());
        QFile file(settings->file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Even the write at exit must give back the same bytes, with no second round of escaping
        // for the leading @.
        QCOMPARE(file.readAll(), text);
    }

    // A settings file read only in part, or a folder in its place, stops the
    // run before anything connects, named with the reason, and is left as it
    // was.
    void settingsReadInPartStopTheRun_data()
    {
        QTest::addColumn<QByteArray>("text"); // empty: a folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("CP1251") << QByteArray("[General]\nKey=1\nUser=\xc8\xe2\xe0\xed\xee\xe2\nPass=tiger\nDB=orcl\n")
                                << "line 3 is not UTF-8 text";
        QTest::newRow("a folder") << QByteArray() << "it is a folder";
    }
    void settingsReadInPartStopTheRun()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        // An empty text means the row with the folder: a directory is made at the very path where
        // the file should be.
        if (text.isEmpty())
            QVERIFY(QDir().mkpath(settings->file()));
        else
            settings->writeRaw(text);
        // Noted before the run, because a normal run leaves the settings readable and writable by
        // their owner alone. One that stops here must not change the access either.
        const QFile::Permissions access = QFile::permissions(settings->file());
        const ProgramRun run = runDbupdate({"install"}, *settings, false);
        QCOMPARE(run.exitCode, exitcode::noRun);
        // The absence of both words shows that the run ended before the login and before any
        // connection, although the exit code would be the same.
        QVERIFY2(run.output.contains(settings->file()) && run.output.contains(reason) &&
                     !run.output.contains("connection failed") && !run.output.contains("cancelled"),
                 qPrintable(run.output));
        QCOMPARE(QFile::permissions(settings->file()), access);
        if (text.isEmpty()) {
            QVERIFY(QFileInfo(settings->file()).isDir());
        } else {
            QFile file(settings->file());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), text);
        }
    }

    // Headless with install: the login dialog counts as cancelled.
    void headlessInstallNeverWaitsForAnAnswer()
    {
        // A password is stored but Key is 0, so the login is still asked for. The password is
        // unusual enough to be searched for in the output.
        settings->set({{"Pass", "s3cret-pw"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "0"}});
        const ProgramRun run = runDbupdate({"install"}, *settings, false);
        QCOMPARE(run.exitCode, exitcode::noRun);
        QVERIFY2(run.output.contains("cancelled"), qPrintable(run.output));
        QVERIFY(!run.output.contains("s3cret-pw"));
        // Once the run is over, the file with the password can be read and written by its owner
        // and by no one else.
        QCOMPARE(accessBits(settings->file()), QFile::ReadOwner | QFile::WriteOwner);
    }

    // Last: it installs Qt's Russian texts for the rest of this program. The
    // window's texts are Russian, the system's reasons Qt gives stay English
    // for stderr, and the window has their Russian form where Qt has one.
    void qtTextsKeepTheSystemsReasonsEnglish()
    {
        installRussianQtTexts();
        const WindowQtTexts *texts = WindowQtTexts::installed();
        // Without Qt's translation files there is nothing to compare, so the test is skipped and
        // does not fail.
        if (!texts)
            QSKIP("Qt's Russian texts are not installed here");
        // Shows that the Russian texts are in use for widgets, without which the English reasons
        // checked below would prove nothing.
        QCOMPARE(QCoreApplication::translate("QMessageBox", "Show Details..."), QStringLiteral("Показать подробности..."));
        const struct {
            const char *english;
            const char16_t *russian;
        } cases[] = {
            {"No space left on device", u"Нет свободного места на устройстве"},
            {"Permission denied", u"Доступ запрещён"},
            {"a text Qt does not know", u"a text Qt does not know"},
        };
        for (const auto &c : cases) {
            // The same reason is asked for twice: through Qt's ordinary lookup, which must stay
            // English for stderr, and through the window's own lookup, which gives the Russian.
            QCOMPARE(QCoreApplication::translate("QIODevice", c.english), QString::fromLatin1(c.english));
            QCOMPARE(texts->russianSystemText(QString::fromLatin1(c.english)), QString::fromUtf16(c.russian));
        }
    }
};

// Makes the application object that the event loops and message boxes above need. The class has
// Q_OBJECT in a source file, so its generated code is included after it.
QTEST_MAIN(ProgramTest)
#include "ProgramTest.moc"
