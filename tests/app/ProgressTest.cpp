/*
 * Checks what a user sees of long work and what cancelling it leaves behind. The dialog text,
 * cancel, login and main window tests call the code in this process, where they can reach its
 * widgets, throw from a session opener or hold a statement on a semaphore. The headless test
 * starts dbupdate as a child process instead and reads its output and its record. Rehearsals get
 * their database through useDatabase(), which writes the settings that the program then reads.
 * Those settings are renewed before each test row and the emulator's delays are cleared after it,
 * so no row inherits another's slowness.
 */
#include "ShellTestSupport.h"

#include "app/Login.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/ProgressWindow.h"
#include "app/StepListView.h"
#include "emulator/Faults.h"
#include "engine/ConnectionString.h"
#include "engine/Progress.h"
#include "rehearsal/Rehearsal.h"
#include "support/Files.h"
#include "support/ScriptedSession.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace dbu;
using namespace dbu::test;

namespace {

// The rows of the snapshot's copy of UNIT_POWER come slowly: a few seconds in all.
const QString slowCopy = QStringLiteral("\"UNIT_POWER\"");
// At 10 ms a row, the 404 rows of the cancel test take about 4 s and the 304 rows of the headless
// test about 3 s, which is past the two seconds after which progress lines appear. The cancel test
// also derives its time limit from this value, so changing it shifts both tests.
constexpr int slowRowMs = 10;

} // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot it
// is named after. init() and cleanup() run around each row of such a table, not once per function.
class ProgressTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;

    // Writes the login settings for the emulated database. User and password come from its
    // connection string, while DB is the path of its file. It has to run before the program
    // starts, and settings must already hold a value, which init() sees to.
    void useDatabase(const StandInDb &db)
    {
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"Pass", a.password}, {"DB", db.path()},
                       {"Key", "1"}});
    }

private slots:
    void initTestCase() { isolateConfigHome(); }
    // emplace() destroys the previous settings before it builds new ones, so values set by one row
    // are gone in the next.
    void init() { settings.emplace(); }
    // Qt Test runs this after a failed check too, so a test that stops halfway does not leave its
    // row delay on for the tests that follow.
    void cleanup() { emulator::faults::setDelays({}); }

    // What the dialog says and how far its bar stands, stage by stage.
    void dialogTextAndBar_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("table");
        QTest::addColumn<qint64>("tableExpected");
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("permille");
        // The expected texts are written with "~" where the digit groups are parted, and each "~"
        // is then replaced by a no-break space. An ordinary space in the program's output would
        // therefore fail the comparison.
        const QString nbsp = QString(QChar(0xA0));
        // Text and bar measure different things. The text counts the rows of this table, 420000 of
        // 1000000, while the bar stands for done out of total over the whole copy: 420000 /
        // 1200000 = 0.35, so 350.
        QTest::newRow("a table with statistics")
            << int(ProgressStage::CopyingRows) << "UNIT_POWER" << qint64(1000000) << qint64(420000) << qint64(1200000)
            << QStringLiteral("Копирование строк…\nUNIT_POWER: 420~000 из 1~000~000 строк").replace(u'~', nbsp) << 350;
        // An expected count of -1 drops the "из" part of the text, and a total of 0 gives -1
        // instead of a division by zero.
        QTest::newRow("a table without statistics, none with them")
            << int(ProgressStage::CopyingRows) << "TASK" << qint64(-1) << qint64(0) << qint64(0)
            << QStringLiteral("Копирование строк…\nTASK: 420~000 строк").replace(u'~', nbsp) << -1;
        // The stage decides here, not the numbers: 5 of 5 would be a full bar, yet reading the
        // schema gives -1 and a text without counts.
        QTest::newRow("reading the schema, whatever files it loads")
            << int(ProgressStage::ReadingSchema) << "" << qint64(-1) << qint64(5) << qint64(5)
            << QStringLiteral("Чтение схемы…") << -1;
        // Done and total are bytes in this stage, shown as whole megabytes. 52 / 119 is 0.43697,
        // and the expected 436 shows that the permille is cut off, not rounded to 437.
        QTest::newRow("checking the snapshot")
            << int(ProgressStage::CheckingSnapshot) << "" << qint64(-1) << qint64(52) * (1 << 20)
            << qint64(119) * (1 << 20) << QStringLiteral("Проверка снимка…\nПрочитано 52 из 119 МБ") << 436;
        // The upper end of the range: done equal to total gives exactly 1000.
        QTest::newRow("opening a database")
            << int(ProgressStage::OpeningDatabase) << "" << qint64(-1) << qint64(119) * (1 << 20)
            << qint64(119) * (1 << 20) << QStringLiteral("Открытие базы данных…\nПрочитано 119 из 119 МБ") << 1000;
    }
    void dialogTextAndBar()
    {
        QFETCH(int, stage);
        QFETCH(QString, table);
        QFETCH(qint64, tableExpected);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        // Each row has the same 420000 rows copied in its table. The stages that read a file must
        // leave that number out of their text.
        ProgressState s;
        s.stage = ProgressStage(stage);
        s.table = table;
        s.tableRows = 420000;
        s.tableExpected = tableExpected;
        s.done = done;
        s.total = total;
        // QTEST fetches the expected value from the named column itself, which is why "text" and
        // "permille" have no QFETCH above.
        QTEST(progressText(s), "text");
        QTEST(progressPermille(s), "permille");
    }

    // A rehearsal shows what the snapshot copies; "Отмена" ends it with
    // nothing left of it and the live database as it was.
    void cancelDuringTheCopyLeavesNothing()
    {
        const StandInDb db(demoWithPowerRows(400));
        useDatabase(db);
        // The file's bytes and the journal's length are taken before the program starts. Later
        // checks compare against these, so journal entries from building the database are not
        // counted against the rehearsal.
        const QByteArray before = fileBytes(db.path());
        const qsizetype journalBefore = db.journal().size();
        // The snapshot gets a folder of its own, so that an empty listing at the end also rules
        // out partial or hidden files beside it.
        QTemporaryDir kept;
        const QString snapshot = kept.filePath(QStringLiteral("snapshot.sql"));
        const QString record = settings->home() + QStringLiteral("/plan.log");
        emulator::faults::setDelays({std::chrono::milliseconds(slowRowMs), slowCopy, {}, {}});

        rehearsal::Rehearsal rehearsal({snapshot, rehearsal::defaultRowLimit}, openStandIn);
        ScriptedDialogs dialogs;
        QString shown;
        QElapsedTimer clock;
        // -1 stands for "never clicked". The check after the run needs it, since otherwise a copy
        // that finished without showing the dialog could pass the time limit.
        qint64 clickedAt = -1;
        QTimer watch;
        watch.setInterval(20);
        // Runs from the event loop while runProgram() is still on the stack, so it can act in the
        // middle of the copy. It waits for a visible progress dialog that names UNIT_POWER,
        // because an earlier stage would make this a different cancellation. The label and the
        // time are saved before the click, which may close the dialog, and the timer is stopped so
        // that the button is clicked in one tick only.
        connect(&watch, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QProgressDialog *>(w);
                if (!dialog || !dialog->isVisible() || !dialog->labelText().contains(QLatin1String("UNIT_POWER")))
                    continue;
                shown = dialog->labelText();
                clickedAt = clock.elapsed();
                for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                    if (b->text() == QStringLiteral("Отмена"))
                        QTest::mouseClick(b, Qt::LeftButton);
                watch.stop();
            }
        });
        watch.start();
        // The timer cannot fire before runProgram() lets events through, so the clock is running
        // by the time the callback reads it.
        clock.start();
        // Called directly and not as a child process: the callback finds the dialog through
        // QApplication::topLevelWidgets(), which lists the widgets of this process.
        const int code = runProgram({&dialogs, openStandIn, {"--rehearse"}, false, {}, record, {}, &rehearsal});

        QVERIFY2(shown.startsWith(QStringLiteral("Копирование строк…\nUNIT_POWER: ")), qPrintable(shown));
        // The 400 added rows and the demo's own 4 make 404.
        QVERIFY2(shown.contains(QStringLiteral(" из 404 строк")), qPrintable(shown));
        QCOMPARE(code, exitcode::noRun);
        // The rest of the copy would take seconds more; what came before the
        // click is no measure of it on a busy machine.
        QVERIFY(clickedAt >= 0);
        // The limit is 200 * 10 = 2000 ms after the click, about half of what the 404 slowed rows
        // take together. It is measured from the click so that a slow start does not count.
        QVERIFY2(clock.elapsed() - clickedAt < 200 * slowRowMs, "the copy went on after Отмена");
        // Cancelling is the user's own choice, so neither a scripted dialog nor a message may
        // follow it.
        QCOMPARE(dialogs.dialogsShown, 0);
        QVERIFY(dialogs.messages.empty());
        const QString plan = fileText(record);
        QVERIFY2(plan.contains(QStringLiteral("\ncancelled during the snapshot\n")), qPrintable(plan.right(2000)));
        QVERIFY(plan.contains(QStringLiteral("\nexit code: 3\n")));
        QVERIFY(!plan.contains(QStringLiteral("run started")));
        QVERIFY(fileBytes(db.path()) == before);
        // Entries from before the rehearsal are skipped with mid(). What remains may be a
        // connection or a SELECT; a single "exec" line would mean that the live database was
        // changed.
        for (const QString &line : db.journal().mid(journalBefore))
            QVERIFY2(line.startsWith(QLatin1String("connect ")) || line.startsWith(QLatin1String("open SELECT ")),
                     qPrintable(line));
        QCOMPARE(QDir(kept.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Headless, a slow snapshot says how far it is every two seconds and at
    // the end of each table, on stderr and in the record; a quick one says nothing.
    void headlessLinesOnlyForASlowSnapshot_data()
    {
        QTest::addColumn<int>("extraRows");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<bool>("lines");
        // The child process cannot see setDelays(), so the delay travels as text in
        // EMULATOR_DELAY. With the values above it reads row:10:"UNIT_POWER".
        QTest::newRow("slow copy") << 300 << QStringLiteral("row:%1:%2").arg(slowRowMs).arg(slowCopy) << true;
        QTest::newRow("demo database") << 0 << QString() << false;
    }
    void headlessLinesOnlyForASlowSnapshot()
    {
        QFETCH(int, extraRows);
        QFETCH(QString, delay);
        QFETCH(bool, lines);
        const StandInDb db(demoWithPowerRows(extraRows));
        useDatabase(db);
        const QString record = settings->home() + QStringLiteral("/plan.log");
        const ProgramRun run = runDbupdate({"--rehearse", "install", "--log", record}, *settings, false,
                                           delay.isEmpty() ? QMap<QString, QString>{}
                                                           : QMap<QString, QString>{{"EMULATOR_DELAY", delay}});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
        // The record holds the progress lines without the program's name. "dbupdate: " is ten
        // characters long, so mid(10) below leaves "snapshot: ...", and the newlines put around it
        // demand a whole line, not a part of one.
        const QString plan = fileText(record);
        // Lines by the seconds they carry: none for the demo's quick
        // snapshot, unless this machine is so busy that two seconds pass.
        QVERIFY2(progressCadenceFault(run.output).isEmpty(), qPrintable(run.output));
        // Every line on stderr is in the record too.
        for (const QString &line : run.output.split(u'\n'))
            if (line.startsWith(QLatin1String("dbupdate: snapshot: ")))
                QVERIFY2(plan.contains(u'\n' + line.mid(10) + u'\n'), qPrintable(line));
        // The demo row ends here, as the patterns below require progress lines that its quick
        // snapshot need not print.
        if (!lines)
            return;
        const QString total = QString::number(4 + extraRows);
        // Two forms of line are expected: one during the copy with an approximate total, and a
        // closing one with the exact count. For 300 extra rows both must say 304; the seconds are
        // left open because they depend on the machine.
        const QRegularExpression during(QStringLiteral("dbupdate: snapshot: UNIT_POWER \\d+ of about %1 rows \\(\\d+ s\\)\n")
                                            .arg(total));
        const QRegularExpression done(QStringLiteral("dbupdate: snapshot: UNIT_POWER %1 rows, done \\(\\d+ s\\)\n").arg(total));
        QVERIFY2(run.output.contains(during), qPrintable(run.output));
        QVERIFY2(run.output.contains(done), qPrintable(run.output));
        QVERIFY(plan.contains(QStringLiteral("\na run would exit with code 0\n")));
    }

    // "Отмена" while the database file is read is a cancelled login: no
    // retry dialog, no run.
    void cancelledOpeningIsACancelledLogin()
    {
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        ScriptedDialogs dialogs;
        int attempts = 0;
        // The opener throws in place of returning a session, as a cancelled read would. Counting
        // the calls shows that Login does not take this for a failed connection and try again.
        const LoginOutcome login = Login(dialogs, [&](const QString &) -> std::unique_ptr<Session> {
            ++attempts;
            throw WorkCancelled();
        });
        QVERIFY(login.cancelled());
        QCOMPARE(attempts, 1);
        QCOMPARE(dialogs.dialogsShown, 0);
        QVERIFY(dialogs.messages.empty());
    }

    // While one statement of the run goes on for a while, a line below the
    // step log names its step; before and after, the window is as designed.
    void aLongStatementNamesItsStep_data()
    {
        QTest::addColumn<bool>("logged");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a logged step") << true << QStringLiteral("Выполняется «Долгий шаг»: 2\u00A0с");
        QTest::newRow("a step's statement without a row") << false << QStringLiteral("Выполняется «Долгий шаг»: 2\u00A0с");
    }
    // Two semaphores fix the order of events. The opener's session halts at the SLOW statement
    // after signalling entered and goes on once release is given, so the window can be examined
    // for as long as the statement is under way.
    void aLongStatementNamesItsStep()
    {
        QFETCH(bool, logged);
        QFETCH(QString, shown);
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        QSemaphore entered;
        QSemaphore release;
        const SessionOpener blocking = blockingAt(QStringLiteral("UPDATE SLOW SET X = 1"), entered, release);
        ScriptedDialogs dialogs;
        MainWindow window(MainWindowSetup{&dialogs, blocking, true, false,
                                         [logged](Upgrade &u) {
                                             u.session().setText("UPDATE T SET X = 1");
                                             u.Restructure("Шаг 1");
                                             u.session().setText("UPDATE SLOW SET X = 1");
                                             // Both branches run the same statement under the same
                                             // step name. Restructure() gives the step a row in
                                             // the list; stepUnderWay() names it without one, and
                                             // the label has to show the name either way.
                                             if (logged) {
                                                 u.Restructure("Долгий шаг");
                                             } else {
                                                 u.stepLog().stepUnderWay("Долгий шаг");
                                                 u.session().execute();
                                             }
                                         },
                                         nullptr, {}});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QString seen;
        bool hiddenAtFirst = false;
        // The row of a logged step is already there while its statement runs, so the count is 2
        // with it and 1 with "Шаг 1" alone.
        const int rowsBefore = logged ? 2 : 1;
        int rowsWhileLong = -1;
        // Queued before startRun() and run by the event loop inside it. acquire() holds up the
        // window's thread until the statement has begun, so the first look at the label comes
        // before any time has passed on it. The label is then read as soon as it appears, which is
        // why the expected text says 2 seconds. Without the final release() the run would not end.
        QTimer::singleShot(0, &window, [&] {
            entered.acquire();
            hiddenAtFirst = !window.runningLabel->isVisible();
            QTRY_VERIFY_WITH_TIMEOUT(window.runningLabel->isVisible(), 5000);
            seen = window.runningLabel->text();
            rowsWhileLong = window.stepList->rowCount();
            release.release();
        });
        // Returns when the run is over, so the checks below see the values that the queued
        // function stored and the window in its final state.
        window.startRun();
        QVERIFY(hiddenAtFirst);
        QCOMPARE(seen, shown);
        QCOMPARE(rowsWhileLong, rowsBefore);
        QVERIFY(!window.runningLabel->isVisible());
        QCOMPARE(window.stepList->rowsAsText(false),
                 logged ? QStringLiteral("Шаг 1\tOk\nДолгий шаг\tOk\n") : QStringLiteral("Шаг 1\tOk\n"));
    }
};

// Provides main() with the application object that the widgets need. The generated moc file is
// included after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(ProgressTest)
#include "ProgressTest.moc"
