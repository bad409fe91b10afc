#include "ShellTestSupport.h"

#include "app/CommandLine.h"
#include "engine/ConnectionString.h"
#include "app/Completion.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/SessionFactory.h"
#include "app/StepListView.h"
#include "engine/DbError.h"
#include "rehearsal/Rehearsal.h"
#include "support/ScriptedSession.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace dbu;
using namespace dbu::test;

namespace {

// Session and step script share this text: scriptedDatabase() makes exactly this statement fail
// and runSteps() sends it for the letter b, so the two must stay identical.
const QString failing = QStringLiteral("UPDATE FULL SET X = 1");
const QString failure = QStringLiteral("ORA-01653: unable to extend table by 128 in tablespace USERS");

// A connected scripted session on which the statement `failing` fails.
SessionOpener scriptedDatabase()
{
    // The session is connected before it is handed over, and the failure is tied to the
    // statement's text, so it fails as often as it is sent. The caller owns the result.
    return [](const QString &connectionString) -> std::unique_ptr<Session> {
        auto session = std::make_unique<ScriptedSession>();
        session->connect(connectionString);
        session->fail(failing, failure);
        return session;
    };
}

// One logged step per letter: g succeeds, b fails; s is a statement without
// a log row.
void runSteps(Upgrade &upgrade, const QString &steps)
{
    // Counts every letter, not just logged ones, so a caption gives the position in the string: in
    // "ggbgg" the failing step is "Шаг 3", at row 2 of the list.
    int n = 0;
    for (QChar c : steps) {
        ++n;
        upgrade.session().setText(c == u'b' ? failing : QStringLiteral("UPDATE T SET X = %1").arg(n));
        // A statement executed directly bypasses Restructure(), so it adds no row and counts
        // neither as a success nor as a failure.
        if (c == u's')
            upgrade.session().execute();
        else
            upgrade.Restructure(QStringLiteral("Шаг %1").arg(n));
    }
}

} // namespace

// Reads members of MainWindow such as stepList and runTimer directly, so renaming one there breaks
// the tests here.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;
    // Windows receive this object's address, so it has to outlive them; each test keeps its window
    // in a local variable, which is gone before the next init() resets the dialogs.
    ScriptedDialogs dialogs;

    // Builds a window the way the program would for the given arguments: they pass through
    // CommandLine::parse(), so "Install" in a test exercises the real switch and not a bare flag.
    // The default opener gives a database where only the statement `failing` fails.
    std::unique_ptr<MainWindow> makeWindow(std::function<void(Upgrade &)> phases, QStringList arguments = {},
                                          bool unattended = false, SessionOpener opener = scriptedDatabase())
    {
        // The setup is filled by position: dialogs, opener, install, unattended, phases, and the
        // title mark in seventh place. A member added in the middle shifts the values here and in
        // the tests that fill it themselves.
        return std::make_unique<MainWindow>(MainWindowSetup{&dialogs, std::move(opener), CommandLine::parse(arguments).install,
                                                           unattended, std::move(phases), nullptr, {}});
    }

private slots:
    void initTestCase() { isolateConfigHome(); }
    // Qt Test calls this before each test function and again for each data row, so a row starts
    // with fresh settings and an empty list of messages.
    void init()
    {
        settings.emplace();
        // With these stored values and Key at 1 a window reaches its run without a login being
        // scripted. Tests that need another start overwrite them before building the window.
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        dialogs = {};
    }

    void completionText_data()
    {
        QTest::addColumn<int>("good");
        QTest::addColumn<int>("bad");
        QTest::addColumn<QString>("text");
        // The expected texts end in a space, since each count brings its own trailing space:
        // "Успешно: 4. " followed by "Ошибок: 1. ". A count of zero leaves its part out.
        QTest::newRow("successes only") << 3 << 0 << "Обновление завершено. Успешно: 3. ";
        QTest::newRow("failures only") << 0 << 2 << "Обновление завершено. Ошибок: 2. ";
        QTest::newRow("both, success first") << 4 << 1 << "Обновление завершено. Успешно: 4. Ошибок: 1. ";
    }
    void completionText()
    {
        QFETCH(int, good);
        QFETCH(int, bad);
        QTEST(dbu::completionText(good, bad), "text");
    }

    // A rehearsal's report: what it was, that nothing changed, what a run
    // would do, with the counts in their Russian forms.
    void rehearsalCompletionText_data()
    {
        QTest::addColumn<int>("good");
        QTest::addColumn<int>("bad");
        QTest::addColumn<int>("uncertain");
        QTest::addColumn<QString>("text");
        const QString head = QStringLiteral("Репетиция завершена: база данных не изменялась, обновление выполнено на "
                                            "её копии.\n");
        // The counts are picked for the Russian plural rules: 126 ends in 6 and takes "шагов", 1
        // takes "шаг", 3 and 22 take "шага", and 21 takes "шаг" again.
        QTest::newRow("clean") << 126 << 0 << 0
                               << head + "Прогноз для обновления: успешно — 126 шагов.\nОбновление пройдёт без ошибок.";
        QTest::newRow("one step, one failing")
            << 1 << 1 << 0
            << head + "Прогноз для обновления: успешно — 1 шаг, с ошибкой — 1 шаг.\nОбновление завершится с "
                      "ошибками: сначала устраните их причины.";
        // Two steps are uncertain here, yet the text doesn't mention them: once a failure is
        // predicted, the verdict is about the failures alone. A zero count of successes drops its
        // clause as well.
        QTest::newRow("failures only") << 0 << 3 << 2
                                       << head + "Прогноз для обновления: с ошибкой — 3 шага.\nОбновление завершится "
                                                 "с ошибками: сначала устраните их причины.";
        // A single uncertain step is written out as "одного шага" and not as a number.
        QTest::newRow("one uncertain")
            << 22 << 0 << 1
            << head + "Прогноз для обновления: успешно — 22 шага.\nОшибок не ожидается, но исход одного шага "
                      "зависит от данных, которых нет в копии (они перечислены в журнале).";
        // The same number takes two forms in one text: "успешно — 21 шаг" in the nominative, but
        // "исход 21 шага" in the genitive. One shared plural helper for both places would get one
        // of them wrong.
        QTest::newRow("several uncertain")
            << 21 << 0 << 21
            << head + "Прогноз для обновления: успешно — 21 шаг.\nОшибок не ожидается, но исход 21 шага зависит от "
                      "данных, которых нет в копии (они перечислены в журнале).";
        // With all three counts at zero there is no forecast to give, so the text says that the
        // database is already up to date.
        QTest::newRow("nothing to do") << 0 << 0 << 0
                                       << head + "Прогноз: обновлению нечего делать, база данных уже обновлена.";
    }
    void rehearsalCompletionText()
    {
        QFETCH(int, good);
        QFETCH(int, bad);
        QFETCH(int, uncertain);
        QTEST(dbu::rehearsalCompletionText({good, bad, uncertain}), "text");
    }

    // The rehearsal's box and window name it and its prediction, never the
    // report of a run that changed the database.
    void rehearsalWindowNamesItsPrediction()
    {
        const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                       {"Key", "1"}});
        // The rehearsal opens its sessions with openSession while the window gets
        // openReadOnlySession, so the window's own connection to the database cannot write.
        // Declared before the window, which is given its address, it is also destroyed after it.
        rehearsal::Rehearsal rehearsal({{}, rehearsal::defaultRowLimit}, openSession);
        auto window = std::make_unique<MainWindow>(
            MainWindowSetup{&dialogs, openReadOnlySession, false, false, {}, nullptr, "репетиция", &rehearsal});
        window->startRun();
        QCOMPARE(int(dialogs.messages.size()), 1);
        const ScriptedDialogs::Message &box = dialogs.messages.front();
        QCOMPARE(box.caption, QStringLiteral("Обновление БД — репетиция"));
        // Compares with the text built from the window's own count, which requires that no step
        // failed or was uncertain. The next check pins the number 126, so that a wrong count can't
        // agree with itself.
        QCOMPARE(box.text, dbu::rehearsalCompletionText({window->good(), 0, 0}));
        QVERIFY2(box.text.contains(QStringLiteral("Прогноз для обновления: успешно — 126 шагов.")), qPrintable(box.text));
        // The window is never shown in this test, so isVisible() would be false for every child.
        // isVisibleTo() tells whether the label would show if the window did.
        QVERIFY(window->outcomeLabel->isVisibleTo(window.get()));
        QCOMPARE(window->outcomeLabel->text(), box.text);
    }

    // A verify lists its differences as the step log lists steps (copied and
    // saved as those are) and says its verdict in a box of its own.
    void verifyWindowListsTheDifferences()
    {
        const StandInDb db = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        const ConnectionAttributes a = connectionAttributes(db.connectionString());
        settings->set({{"oracle_provider", "Emulator"}, {"User", a.user}, {"DB", db.path()}, {"Pass", a.password},
                       {"Key", "1"}});
        // The last value of the setup turns the run into a verify. No phases and no rehearsal are
        // passed.
        auto window = std::make_unique<MainWindow>(MainWindowSetup{
            &dialogs, openReadOnlySession, false, false, {}, nullptr, "проверка", nullptr, {}, true});
        window->startRun();
        // The verdict is an optional, so the expected 6 is wrapped as well: QCOMPARE needs the
        // same type on both sides, and a window without a verdict fails the comparison.
        QCOMPARE(window->verifyExitCode(), std::optional<int>(6));
        QCOMPARE(int(dialogs.messages.size()), 1);
        const ScriptedDialogs::Message &box = dialogs.messages.front();
        QCOMPARE(box.caption, QStringLiteral("Проверка БД"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Различий с версией 7.5: ")), qPrintable(box.text));
        // The verdict takes the last row, after the differences. More than one row therefore means
        // at least one difference, and row 0 is sure to be one when its result is checked below.
        const int rows = window->stepList->rowCount();
        QVERIFY(rows > 1);
        QCOMPARE(window->stepList->caption(rows - 1), box.text);
        QCOMPARE(window->stepList->result(0), QStringLiteral("исправит обновление"));
        // In the text form a row is its caption, a tab and its result, the same form that copying
        // yields in windowAnswersWhileAStatementRuns().
        QVERIFY(window->stepList->rowsAsText(false).startsWith(window->stepList->caption(0) + u'\t'));
    }

    // The switch is the bare word in any mix of ASCII upper and lower case. Prefixes, extra
    // letters and surrounding blanks make it another argument.
    void installSwitch_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("matches");
        QTest::newRow("lower") << "install" << true;
        QTest::newRow("upper") << "INSTALL" << true;
        QTest::newRow("mixed") << "InStAlL" << true;
        QTest::newRow("slash") << "/install" << false;
        QTest::newRow("dash") << "-install" << false;
        QTest::newRow("two dashes") << "--install" << false;
        QTest::newRow("appended") << "installx" << false;
        QTest::newRow("shorter") << "instal" << false;
        QTest::newRow("blank") << " install" << false;
        // Unicode case folding turns ſ into s, so a comparison using it would accept this word;
        // the row keeps the match to ASCII letters. The dotted İ below guards the same rule.
        QTest::newRow("long s folds only in Unicode") << QStringLiteral("inſtall") << false;
        QTest::newRow("dotted capital I") << QStringLiteral("İnstall") << false;
    }
    void installSwitch()
    {
        QFETCH(QString, argument);
        QTEST(isInstallSwitch(argument), "matches");
        // The word is placed second, so the parser has to find it behind an argument it doesn't
        // know and must not look at the first one alone.
        QTEST(CommandLine::parse({"other", argument}).install, "matches");
    }

    void layout()
    {
        // The phases do nothing and startRun() isn't called: the checks concern the window as
        // built, with its run still waiting for the timer.
        auto window = makeWindow([](Upgrade &) {});
        QCOMPARE(window->windowTitle(), QStringLiteral("Обновление БД"));
        QCOMPARE(window->size(), QSize(378, 312));
        QVERIFY(!(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(window->font().family(), QStringLiteral("Arial"));
        QCOMPARE(window->font().pixelSize(), 13);

        StepListView *list = window->stepList;
        window->show();
        QCOMPARE(list->geometry(), window->rect());
        QCOMPARE(list->columnCount(), 2);
        // The columns take 300 and 50 of the window's 378 pixels. Widening it by 200 to 578 must
        // raise the first to 500 and leave the second alone, as checked below.
        QCOMPARE(list->columnWidth(0), 300);
        QCOMPARE(list->columnWidth(1), 50);
        QVERIFY(list->horizontalHeader()->isHidden() && list->verticalHeader()->isHidden());
        QVERIFY(list->showGrid());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);

        // Resizable; the caption column takes the width gained.
        window->resize(578, 400);
        // Polled, because the new width may reach the list only after events have been processed.
        QTRY_COMPARE(list->columnWidth(0), 500);
        QCOMPARE(list->columnWidth(1), 50);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(window->runTimer->interval(), 10);
        // An active timer means that the run is armed by construction but hasn't begun. In the
        // other tests startRun() is called directly instead of waiting for it.
        QVERIFY(window->runTimer->isActive());
        QCOMPARE(window->user, QStringLiteral("scott"));
    }

    void completion_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("report"); // empty: none
        QTest::addColumn<int>("exitCode");

        // A run that logged no step has nothing to report, so the window closes by itself without
        // a box, with or without the install switch.
        QTest::newRow("nothing to do") << "" << QStringList{} << true << "" << 0;
        QTest::newRow("nothing to do, install") << "" << QStringList{"install"} << true << "" << 0;
        // Two statements are executed here but neither is a logged step, so the run counts as one
        // with nothing to do.
        QTest::newRow("only unlogged statements") << "ss" << QStringList{} << true << "" << 0;
        QTest::newRow("three good") << "ggg" << QStringList{} << false << "Обновление завершено. Успешно: 3. " << 0;
        QTest::newRow("four good one bad") << "ggbgg" << QStringList{"x"} << false
                                           << "Обновление завершено. Успешно: 4. Ошибок: 1. " << 1;
        // Install silences the report, not the result: the window closes without a box, but the
        // exit code still tells the caller that a step failed.
        QTest::newRow("install hides a failure") << "gb" << QStringList{"Install"} << true << "" << 1;
    }
    void completion()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, arguments);
        QFETCH(bool, closes);
        QFETCH(QString, report);

        auto window = makeWindow([steps](Upgrade &u) { runSteps(u, steps); }, arguments);
        // The spy is connected before the run, because closed is emitted while startRun() is still
        // working and a later spy would miss it.
        QSignalSpy closed(window.get(), &MainWindow::closed);
        window->show();
        window->startRun();

        QCOMPARE(closed.size(), closes ? 1 : 0);
        QCOMPARE(window->isVisible(), !closes);
        if (report.isEmpty()) {
            QVERIFY(dialogs.messages.empty());
        } else {
            QCOMPARE(dialogs.messages.size(), std::size_t(1));
            QCOMPARE(dialogs.messages[0].caption, QStringLiteral("Обновление БД"));
            QCOMPARE(int(dialogs.messages[0].icon), int(Dialogs::Icon::Information));
            QCOMPARE(dialogs.messages[0].text, report);
        }
        // Only g and b leave rows: "ggbgg" gives 4 + 1 = 5, "ss" gives 0.
        QCOMPARE(window->stepList->rowCount(), int(steps.count(u'g') + steps.count(u'b')));
        QTEST(exitCode(window->outcome()), "exitCode");
    }

    void errorEscapingKeepsTheRowsAndStops_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::newRow("with a person") << false;
        QTest::newRow("unattended") << true;
    }
    void errorEscapingKeepsTheRowsAndStops()
    {
        QFETCH(bool, unattended);
        bool laterPhaseRan = false;
        auto window = makeWindow(
            [&](Upgrade &u) {
                // The b in this string fails inside Restructure(), which records the failure and
                // lets the run go on to the last two steps. The DbError thrown below is outside
                // any step and ends the run.
                runSteps(u, "ggbgg");
                u.session().setText("SELECT COUNT(*) FROM user_tables");
                throw DbError("ORA-00942: table or view does not exist");
                laterPhaseRan = true;
            },
            {}, unattended);
        QSignalSpy closed(window.get(), &MainWindow::closed);
        window->show();
        window->startRun();

        QVERIFY(!laterPhaseRan);
        QCOMPARE(window->stepList->rowCount(), 5);
        // Row 4 is the last g, which proves that the run went on after the failure in row 2 and
        // that the abort kept the rows already written.
        QCOMPARE(window->stepList->result(4), QStringLiteral("Ok"));
        QCOMPARE(window->stepList->result(2), QStringLiteral("ошибка: ") + failure);
        QCOMPARE(dialogs.messages.size(), std::size_t(1)); // the error report, no completion report
        QCOMPARE(int(dialogs.messages[0].icon), int(Dialogs::Icon::Stop));
        QCOMPARE(dialogs.messages[0].caption, QCoreApplication::applicationName());
        QCOMPARE(dialogs.messages[0].text, QStringLiteral("ORA-00942: table or view does not exist"));
        QVERIFY(!window->runTimer->isActive());
        // The counts survive the abort: four g and one b. The exit code below is nevertheless
        // runAborted, which takes precedence over the code for failed steps.
        QCOMPARE(window->good(), 4);
        QCOMPARE(window->bad(), 1);
        // With a person at the screen the window stays open so that the log can be read; an
        // unattended one closes, since nobody is there to close it.
        QCOMPARE(window->isVisible(), !unattended);
        QCOMPARE(closed.size(), unattended ? 1 : 0);
        QCOMPARE(exitCode(window->outcome()), exitcode::runAborted);
    }

    // A close request during the run is honoured after the run's report.
    void closeRequestWaitsForTheEndOfTheRun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("reports");
        QTest::newRow("with the completion report") << QStringList{} << 1;
        QTest::newRow("install, silent") << QStringList{"install"} << 0;
    }
    void closeRequestWaitsForTheEndOfTheRun()
    {
        QFETCH(QStringList, arguments);
        // Holds the run between its first step and the other two until the close request has been
        // made. The phases wait on it while the window's thread releases it, which works because
        // the phases run on a thread of their own.
        QSemaphore requested;
        bool visibleAfterRequest = false;
        auto window = makeWindow(
            [&](Upgrade &u) {
                runSteps(u, "g");
                requested.acquire();
                runSteps(u, "gg");
            },
            arguments);
        MainWindow *self = window.get();
        QSignalSpy closed(self, &MainWindow::closed);
        // Queued before startRun(), it fires in the event loop that the run keeps turning.
        // Visibility is read before the semaphore is released, so the run can't have ended by
        // then.
        QTimer::singleShot(0, self, [&] {
            self->close();
            visibleAfterRequest = self->isVisible();
            requested.release();
        });
        window->show();
        window->startRun();
        QVERIFY(visibleAfterRequest);
        // One step before the request and two after it: the request cut nothing short.
        QCOMPARE(window->stepList->rowCount(), 3);
        QTEST(int(dialogs.messages.size()), "reports");
        // With install the window would also close by itself at the end, yet the request and that
        // close together give just one signal.
        QCOMPARE(closed.size(), 1);
        QVERIFY(!window->isVisible());
    }

    // While the run waits inside a statement the window paints its rows and
    // takes input: Ctrl+A selects, Ctrl+C copies caption and result.
    void windowAnswersWhileAStatementRuns()
    {
        // The two semaphores form a handshake: the slow statement signals `entered` when it starts
        // and then waits for `release`, so the checks happen while it is certainly still running.
        QSemaphore entered;
        QSemaphore release;
        const SessionOpener blocking =
            blockingAt(QStringLiteral("UPDATE SLOW SET X = 1"), entered, release,
                       [&](ScriptedSession &session) { session.fail(failing, failure); });
        auto window = makeWindow(
            [](Upgrade &u) {
                runSteps(u, "gb");
                u.session().setText("UPDATE SLOW SET X = 1");
                u.Restructure("Долгий шаг");
            },
            {"install"}, false, blocking);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        StepListView *list = window->stepList;
        QString copied;
        int rowsSeen = -1;
        bool answered = false;
        QTimer::singleShot(0, window.get(), [&] {
            // Blocks the window's thread until the slow statement has been reached. This must be
            // the run's doing on another thread, or the wait would never end.
            entered.acquire();
            // The statement can be entered before its row has reached the list, so the row count
            // is polled with events processed in between, for up to 10 seconds.
            QTRY_COMPARE_WITH_TIMEOUT(list->rowCount(), 3, 10000);
            rowsSeen = list->rowCount();
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
            copied = QApplication::clipboard()->text();
            answered = true;
            // Comes last, since after it the slow step may finish and fill in the result that the
            // copied text must show as empty.
            release.release();
        });
        window->startRun();
        QVERIFY(answered);
        QCOMPARE(rowsSeen, 3);
        // The third row was copied while its statement was running, so it has a caption, a tab and
        // no result. Once the run is over the same row reads "Ok".
        QCOMPARE(copied, QStringLiteral("Шаг 1\tOk\nШаг 2\tошибка: ") + failure + QStringLiteral("\nДолгий шаг\t\n"));
        QCOMPARE(list->result(2), QStringLiteral("Ok"));
        QCOMPARE(list->item(1, 1)->toolTip(), QStringLiteral("ошибка: ") + failure);
        QCOMPARE(list->item(2, 0)->toolTip(), QStringLiteral("Долгий шаг"));
    }

    void newestRowIsFollowedUnlessScrolledBack()
    {
        // The parent is declared before the list, so the list is destroyed first and detaches
        // itself. In the other order the parent would delete a child that lives on the stack.
        QWidget window;
        window.resize(378, 312);
        StepListView list(&window);
        list.resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Forty rows can't fit in 312 pixels, so the last one is in view only if the list has
        // scrolled along with the rows added.
        for (int i = 0; i < 40; ++i)
            list.setResult(list.appendRow(QStringLiteral("Шаг %1").arg(i)), "Ok");
        QTRY_VERIFY(list.viewport()->rect().contains(list.visualItemRect(list.item(39, 0))));
        list.scrollToTop();
        list.appendRow("Ещё шаг");
        // Lets any scrolling that was put off happen now; without it the check could pass before
        // the list had a chance to move.
        QCoreApplication::processEvents();
        QCOMPARE(list.verticalScrollBar()->value(), 0);
    }

    void titleMark()
    {
        auto window = std::make_unique<MainWindow>(
            MainWindowSetup{&dialogs, scriptedDatabase(), false, false, [](Upgrade &) {}, nullptr, "проба"});
        QCOMPARE(window->windowTitle(), QStringLiteral("Обновление БД — проба"));
    }

    // Another workstation holds the database: the line below the log names
    // it, and Отмена ends the run as one that never began, nothing sent.
    void cancelWhileWaitingForAnotherRun()
    {
        // A lock that is never obtained: each attempt names the same holder, so the wait can end
        // only through the button.
        struct HeldElsewhere : UpgradeLock {
            bool tryTake(std::optional<LockHolder> &holder) override
            {
                holder = LockHolder{QStringLiteral("WS-07"), QStringLiteral("METER"), QDateTime::currentDateTime()};
                return false;
            }
            void release() override {}
        };
        // Looks into the session while the window's side owns it. It may be used only as long as
        // that owner keeps the session, hence the check before the window goes out of scope.
        ScriptedSession *session = nullptr;
        const SessionOpener opener = [&](const QString &connectionString) -> std::unique_ptr<Session> {
            auto s = std::make_unique<ScriptedSession>();
            s->connect(connectionString);
            session = s.get();
            return s;
        };
        bool ran = false;
        MainWindowSetup setup{&dialogs, opener, false, false, [&](Upgrade &) { ran = true; }, nullptr, {}};
        setup.openLock = [](const QString &, const LockHolder &) { return std::make_unique<HeldElsewhere>(); };
        MainWindow window(setup);
        QSignalSpy closed(&window, &MainWindow::closed);
        window.show();
        QString shown;
        // The wait takes place inside startRun(), so the button has to be pressed from an event.
        // The timer looks every 50 ms until the button is visible.
        QTimer click;
        click.setInterval(50);
        connect(&click, &QTimer::timeout, [&] {
            if (!window.cancelWaitButton->isVisible())
                return;
            // Read before the click, because the click ends the wait. Stopping the timer first
            // keeps it from clicking again.
            shown = window.runningLabel->text();
            click.stop();
            window.cancelWaitButton->click();
        });
        click.start();
        window.startRun();
        // Only the beginning is compared, since the holder's time comes after it and changes with
        // each test run.
        QVERIFY2(shown.startsWith(QStringLiteral("Ожидание: эту базу данных обновляет WS-07 (METER) с ")),
                 qPrintable(shown));
        QVERIFY(!ran);
        // connect() isn't among the recorded calls, so an empty list means that the session was
        // opened but no statement went through it.
        QVERIFY(session && session->calls().isEmpty());
        QCOMPARE(exitCode(window.outcome()), exitcode::noRun);
        QCOMPARE(closed.size(), 1);
    }

    void loginCancelledMeansNoRun()
    {
        // Key at 0 makes the window ask for the login although init() stored one, and the dialogs
        // answer with a cancel.
        settings->set({{"Key", "0"}});
        dialogs.cancel();
        bool ran = false;
        auto window = makeWindow([&](Upgrade &) { ran = true; });
        // The cancel takes effect during construction: the window already asks to end before
        // startRun(). Calling it anyway must not reach the phases.
        QVERIFY(window->endRequested());
        window->startRun();
        QVERIFY(!ran);
        QCOMPARE(exitCode(window->outcome()), exitcode::noRun);
    }

    void unreadableSettingsOpenTheWindowWithoutRun()
    {
        // The user name is in CP1251, and its bytes are not valid UTF-8, so the settings can't be
        // read in full.
        settings->writeRaw("[General]\nKey=1\nUser=\xc8\xe2\xe0\xed\xee\xe2\n");
        auto window = makeWindow([](Upgrade &) {});
        QCOMPARE(dialogs.messages.size(), std::size_t(1));
        QVERIFY(dialogs.messages[0].text.contains(settings->file()));
        QVERIFY(!window->runTimer->isActive());
        QVERIFY(!window->runArmed());
        // Unlike after a cancelled login, the window doesn't ask to end. It stays open with no run
        // armed, after one box that names the settings file.
        QVERIFY(!window->endRequested());
        QCOMPARE(exitCode(window->outcome()), exitcode::noRun);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the moc output must be included below
// it, after the full definition.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
