#include "ShellTestSupport.h"

#include "app/MainWindow.h"
#include "app/ProcessEnd.h"
#include "app/Program.h"
#include "app/RunRecord.h"
#include "support/Files.h"
#include "support/ScriptedSession.h"
#include "upgrade/Upgrade.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <mutex>
#include <optional>
#include <vector>

using namespace dbu;
using namespace dbu::test;

namespace {

using namespace std::chrono_literals;

// Stands in for the end of the process: notes the code and goes on.
struct FakeEnd {
    std::mutex mutex;
    std::vector<int> codes;
    QSemaphore called;

    EndWatchdog::Ender ender()
    {
        return [this](int code) {
            {
                std::lock_guard lock(mutex);
                codes.push_back(code);
            }
            called.release();
        };
    }
    std::vector<int> taken()
    {
        std::lock_guard lock(mutex);
        return codes;
    }
};

QStringList lastTwo(const QStringList &lines)
{
    return lines.mid(qMax(0, lines.size() - 2));
}

const QRegularExpression endedLine(QStringLiteral("^ended: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}( \\(forced\\))?$"));

// What is wrong with a record's end, or nothing: its last two lines the
// exit code and the end time (marked forced or not), each written once.
QString recordEndFault(const QStringList &lines, int code, bool forced)
{
    const QStringList last = lastTwo(lines);
    const bool ended = endedLine.match(last.value(1)).hasMatch() && last.value(1).endsWith(" (forced)") == forced;
    if (last.value(0) != QStringLiteral("exit code: %1").arg(code) || !ended ||
        lines.filter(QRegularExpression("^(exit code|ended):")).size() != 2)
        return lines.join(u'\n');
    return {};
}

// A session whose closing hangs until the test lets it go, as a driver's
// disconnect on a dead network may.
class HangingClose : public ScriptedSession {
public:
    explicit HangingClose(QSemaphore &release) : m_release(release) {}
    ~HangingClose() override { m_release.acquire(); }

private:
    QSemaphore &m_release;
};

// A program whose run is one logged step, `statement`, on the sessions `open`
// gives, recorded in `log` and guarded by `watchdog`.
ProgramSetup oneStepRun(ScriptedDialogs &dialogs, SessionOpener open, const QString &statement, const QString &log,
                        EndWatchdog &watchdog, bool install)
{
    ProgramSetup setup;
    setup.dialogs = &dialogs;
    setup.openSession = std::move(open);
    if (install)
        setup.arguments = QStringList{"install"};
    setup.install = install;
    setup.phases = [statement](Upgrade &u) {
        u.session().setText(statement);
        u.Restructure(QStringLiteral("Шаг"));
    };
    setup.logFile = log;
    setup.watchdog = &watchdog;
    return setup;
}

// The record's lines as they are on the disk; none when it cannot be read.
QStringList recordLines(const QString &path)
{
    return fileText(path).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class ProcessEndTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;

private slots:
    void initTestCase() { isolateConfigHome(); }
    void init() { settings.emplace(); }

    // What a watchdog that was not let go in time leaves in the record, and
    // which code it ends with.
    void aWatchdogNotLetGoEndsTheProcess_data()
    {
        QTest::addColumn<bool>("recordEndedFirst");
        QTest::addColumn<QList<int>>("armedWith");
        QTest::addColumn<QStringList>("lastLines");
        QTest::newRow("record still open") << false << QList<int>{2} << QStringList{"exit code: 2", "forced"};
        QTest::newRow("record already complete") << true << QList<int>{1} << QStringList{"exit code: 1", "ended"};
        QTest::newRow("armed twice: the first code counts")
            << false << QList<int>{3, 0} << QStringList{"exit code: 3", "forced"};
    }
    void aWatchdogNotLetGoEndsTheProcess()
    {
        QFETCH(bool, recordEndedFirst);
        QFETCH(QList<int>, armedWith);
        QFETCH(QStringList, lastLines);
        QTemporaryDir dir;
        RunRecord record = RunRecord::open(dir.filePath("run.log"));
        record.line("counts: 5 succeeded, 0 failed");
        if (recordEndedFirst)
            record.end(armedWith.first());
        FakeEnd end;
        EndWatchdog watchdog(end.ender(), 50ms);
        for (int code : armedWith)
            watchdog.arm(code, [&record, code] { record.end(code, true); });
        QVERIFY(end.called.tryAcquire(1, 5000));
        QCOMPARE(end.taken(), std::vector<int>{armedWith.first()});

        const QStringList last = lastTwo(record.lines());
        QCOMPARE(last.size(), 2);
        QCOMPARE(last[0], lastLines[0]);
        QVERIFY2(endedLine.match(last[1]).hasMatch(), qPrintable(last[1]));
        QCOMPARE(last[1].endsWith(" (forced)"), lastLines[1] == "forced");
        QFile file(record.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), record.lines().join(u'\n') + u'\n');
    }

    // A process that ends by itself within the grace is not ended, and its
    // record gets no forced line; nor does an unarmed watchdog do anything.
    void aWatchdogLetGoInTimeDoesNothing()
    {
        QTemporaryDir dir;
        RunRecord record = RunRecord::open(dir.filePath("run.log"));
        FakeEnd end;
        {
            EndWatchdog unarmed(end.ender(), 1ms);
            EndWatchdog watchdog(end.ender(), 60s);
            watchdog.arm(0, [&record] { record.end(0, true); });
            record.end(0);
            watchdog.forgetLastWords();
        }
        QVERIFY(!end.called.tryAcquire(1, 100));
        QCOMPARE(record.lines().size(), 2);
        QVERIFY(!record.lines().last().contains("forced"));
    }

    // install: the run is over, its outcome final, but closing the
    // connection never returns. The watchdog ends the process with the
    // run's code and completes the record; the summary is out before.
    void aHangAfterTheOutcomeCannotOutliveIt()
    {
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        QTemporaryDir dir;
        QSemaphore release;
        FakeEnd end;
        EndWatchdog watchdog(end.ender(), 200ms);
        ScriptedDialogs dialogs;
        ProgramSetup setup = oneStepRun(
            dialogs, [&release](const QString &) -> std::unique_ptr<Session> { return std::make_unique<HangingClose>(release); },
            QStringLiteral("UPDATE T SET X = 1"), dir.filePath("run.log"), watchdog, true);
        // The test's own stand-in for the process's end lets the close go,
        // so that the program returns (after a while even when it failed).
        std::thread releaser([&] {
            end.called.tryAcquire(1, 30000);
            release.release();
        });
        const int code = runProgram(std::move(setup));
        releaser.join();

        QCOMPARE(code, exitcode::completed);
        QCOMPARE(end.taken(), std::vector<int>{exitcode::completed});
        const QStringList lines = recordLines(dir.filePath("run.log"));
        QVERIFY(!lines.isEmpty());
        const QString fault = recordEndFault(lines, 0, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // install: once the last step's counts are in, the window's own thread
    // stops answering (as a window system may once a run is over). The end
    // is guarded from the counts on: the watchdog completes the record and
    // ends the process with the run's code, though the window never closed.
    void aHangBeforeTheWindowClosesCannotOutliveTheCounts()
    {
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        QTemporaryDir dir;
        QSemaphore release;
        FakeEnd end;
        EndWatchdog watchdog(end.ender(), 200ms);
        ScriptedDialogs dialogs;
        ProgramSetup setup = oneStepRun(
            dialogs, [](const QString &) -> std::unique_ptr<Session> { return std::make_unique<ScriptedSession>(); },
            QStringLiteral("UPDATE T SET X = 1"), dir.filePath("run.log"), watchdog, true);
        const auto step = std::move(setup.phases);
        setup.phases = [&release, step](Upgrade &u) {
            step(u);
            // Queued on the window's thread before the run's end reaches it.
            QMetaObject::invokeMethod(qApp, [&release] { release.acquire(); }, Qt::QueuedConnection);
        };
        std::optional<int> endedWith;
        setup.endProcess = [&](int code) { endedWith = code; };
        std::thread releaser([&] {
            end.called.tryAcquire(1, 30000);
            release.release();
        });
        const int code = runProgram(std::move(setup));
        releaser.join();

        QCOMPARE(code, exitcode::completed);
        QCOMPARE(end.taken(), std::vector<int>{exitcode::completed});
        QCOMPARE(endedWith, std::optional<int>(exitcode::completed));
        const QStringList lines = recordLines(dir.filePath("run.log"));
        QVERIFY(lines.contains(QStringLiteral("counts: 1 succeeded, 0 failed")));
        const QString fault = recordEndFault(lines, 0, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // install, where the window system made no window for the main window
    // (windowless under Wine): Qt's close() then sends no close event, yet
    // the window closes at the end of the run and the program ends by itself,
    // not by its watchdog.
    void aWindowWithoutANativeWindowStillCloses()
    {
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        QTemporaryDir dir;
        FakeEnd end;
        // Past its grace the test's watchdog ends the event loop, so that a
        // window that never closes fails the test instead of hanging it.
        EndWatchdog watchdog(
            [&end](int code) {
                end.ender()(code);
                QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
            },
            20s);
        ScriptedDialogs dialogs;
        ProgramSetup setup = oneStepRun(
            dialogs, [](const QString &) -> std::unique_ptr<Session> { return std::make_unique<ScriptedSession>(); },
            QStringLiteral("UPDATE T SET X = 1"), dir.filePath("run.log"), watchdog, true);
        const auto step = std::move(setup.phases);
        setup.phases = [step](Upgrade &u) {
            step(u);
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    for (QWidget *w : QApplication::topLevelWidgets())
                        if (auto *window = qobject_cast<MainWindow *>(w))
                            window->windowHandle()->destroy();
                },
                Qt::QueuedConnection);
        };
        QCOMPARE(runProgram(std::move(setup)), exitcode::completed);
        QVERIFY(end.taken().empty());
        const QString fault = recordEndFault(recordLines(dir.filePath("run.log")), 0, false);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A run that ends by itself: the watchdog armed and let go, the process
    // ended with the run's code once the record has its own last lines.
    void anOrdinaryEndArmsTheWatchdogAndLetsItGo()
    {
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        QTemporaryDir dir;
        FakeEnd end;
        EndWatchdog watchdog(end.ender(), 60s);
        ScriptedDialogs dialogs;
        const auto failing = [](const QString &) -> std::unique_ptr<Session> {
            auto session = std::make_unique<ScriptedSession>();
            session->fail(QStringLiteral("UPDATE BAD SET X = 1"), QStringLiteral("ORA-00942: table or view does not exist"));
            return session;
        };
        ProgramSetup setup =
            oneStepRun(dialogs, failing, QStringLiteral("UPDATE BAD SET X = 1"), dir.filePath("run.log"), watchdog, true);
        // When the process is ended: the record complete.
        std::optional<int> endedWith;
        QStringList recordAtEnd;
        setup.endProcess = [&](int code) {
            endedWith = code;
            recordAtEnd = recordLines(dir.filePath("run.log"));
        };
        QCOMPARE(runProgram(std::move(setup)), exitcode::completedWithFailures);
        QVERIFY(watchdog.armed());
        QCOMPARE(endedWith, std::optional<int>(exitcode::completedWithFailures));
        const QString fault = recordEndFault(recordAtEnd, 1, false);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(end.taken().empty());
    }

    // In the window: after OK on the completion box the window waits for
    // the user, unguarded; once they close it the process ends as with
    // install.
    void inTheWindowTheEndComesWithTheClose()
    {
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        QTemporaryDir dir;
        FakeEnd end;
        EndWatchdog watchdog(end.ender(), 60s);
        ScriptedDialogs dialogs;
        ProgramSetup setup = oneStepRun(
            dialogs, [](const QString &) -> std::unique_ptr<Session> { return std::make_unique<ScriptedSession>(); },
            QStringLiteral("UPDATE T SET X = 1"), dir.filePath("run.log"), watchdog, false);
        std::optional<int> endedWith;
        setup.endProcess = [&](int code) { endedWith = code; };

        // The user, a while after the box: the watchdog must still be idle.
        bool armedWhileOpen = true;
        QTimer user;
        user.setInterval(20);
        user.callOnTimeout([&] {
            if (dialogs.messages.empty())
                return;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<MainWindow *>(w); window && window->isVisible()) {
                    armedWhileOpen = watchdog.armed();
                    user.stop();
                    window->close();
                }
        });
        user.start();
        QCOMPARE(runProgram(std::move(setup)), exitcode::completed);
        QCOMPARE(dialogs.messages.size(), std::size_t(1));
        QVERIFY(!armedWhileOpen);
        QVERIFY(watchdog.armed());
        QCOMPARE(endedWith, std::optional<int>(exitcode::completed));
        QCOMPARE(lastTwo(recordLines(dir.filePath("run.log"))).value(0), QStringLiteral("exit code: 0"));
    }
};

QTEST_MAIN(ProcessEndTest)
#include "ProcessEndTest.moc"
