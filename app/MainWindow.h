#pragma once

#include "Login.h"
#include "UpgradeRun.h"

#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace dbu {

class Dialogs;
class GuiThreadDialogs;
class ProgressWindow;
class RunRecord;
class RunThread;
class StepListView;
class StepLogRelay;
class Upgrade;

// What the main window takes from outside.
struct MainWindowSetup {
    Dialogs *dialogs = nullptr;
    SessionOpener openSession;
    bool install = false;    // the switch install: no report at the end, the window closes
    bool unattended = false; // nobody to close the window: end instead of waiting
    // The upgrade run; every phase in order unless a test says otherwise.
    std::function<void(Upgrade &)> phases;
    RunRecord *record = nullptr; // where the run is recorded; null: nowhere
    // Shown after the window's caption (a run on a copy of the database, say).
    QString titleMark;
    rehearsal::Rehearsal *rehearsal = nullptr; // a rehearsal instead of a run
    // Called in the run's thread as soon as the run's counts are known, when
    // the window will then close by itself (closesByItself()): from there
    // on nobody is waited for. Empty: nothing.
    std::function<void()> endsByItself = {};
    bool verify = false;                       // the verify instead of a run
    UpgradeLockOpener openLock = {};           // the database's upgrade lock; empty: none
    std::chrono::minutes wait{120};            // for another run's lock or a busy table
};

// The main window: connects on creation, then runs the upgrade once, shortly
// after it is shown, logging every step, and reports the outcome. The run
// itself works in a thread of its own; the window stays a view of it.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    using Outcome = UpgradeRun::Outcome;

    explicit MainWindow(MainWindowSetup setup);
    ~MainWindow() override;

    std::int32_t good() const;
    std::int32_t bad() const;
    QString user;

    StepListView *stepList;
    QTimer *runTimer;
    // Below the step log, only while one statement has run for a while, or
    // while the run waits; the button cancels a wait for another run.
    QLabel *runningLabel;
    // Below the step log after a rehearsal: what it predicts.
    QLabel *outcomeLabel;
    QPushButton *cancelWaitButton;

    // The upgrade run, on the first tick of runTimer. Returns when the run
    // and its report are over; the window answers input meanwhile.
    void startRun();

    Outcome outcome() const;
    // A verify's exit code once it has been made; nothing for a run.
    std::optional<int> verifyExitCode() const;
    // Login was cancelled: the program ends without a run.
    bool endRequested() const { return m_endRequested; }
    // Whether runTimer was armed by a completed loginAndArm.
    bool runArmed() const;
    bool running() const { return m_running; }
    // Whether, once the run is over, the window closes without waiting for
    // anyone: with install or when no step ran, and after an error when
    // unattended. Otherwise a report or the window waits for the user.
    bool closesByItself() const;
    // A cancelled retry dialog's fields, written into the settings at exit.
    std::optional<LoginFields> cancelledRetry() const;
    // The error that ended the run, if one did.
    std::exception_ptr abortError() const;
    // Closes the connection, in the thread that made it; also done when the
    // window goes.
    void endSession();
    // close(), also where the window system made no window for it; during
    // the run it is honoured after the report.
    void closeWindow();

signals:
    // The window was closed; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void loginAndArm();
    void showCompletion();
    // Shows or hides runningLabel; headless, a line now and then.
    void showRunningStatement();
    // A close asked for: true when the window closes now (closed() is out).
    bool closeNow();

    MainWindowSetup m_setup;
    std::unique_ptr<GuiThreadDialogs> m_dialogs;
    StepLogRelay *m_relay;
    std::unique_ptr<UpgradeRun> m_run;
    std::unique_ptr<RunThread> m_thread;
    std::unique_ptr<ProgressWindow> m_progress;
    QTimer *m_runningTimer;
    qint64 m_runningLinesShown = 0;
    bool m_endRequested = false;
    bool m_running = false;
    bool m_closePending = false;
    bool m_closeEventSeen = false;
};

} // namespace dbu
