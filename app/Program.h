#pragma once

#include "Login.h"
#include "MainWindow.h"

#include <QByteArray>
#include <QStringList>

namespace dbu {

class Dialogs;
class EndWatchdog;

// What an installer that passes "install" learns from the exit code.
namespace exitcode {
constexpr int completed = 0;          // no failed step (nothing to do included)
constexpr int completedWithFailures = 1;
constexpr int runAborted = 2;         // an error ended the run
constexpr int noRun = 3;              // login cancelled, settings unreadable, no display, another run
constexpr int uncertain = 4;          // a rehearsal: no step would fail, but some are uncertain
constexpr int databaseBusy = 5;       // another run upgraded the database for longer than --wait
constexpr int differences = 6;        // a verify: the database differs from version 7.5
} // namespace exitcode

int exitCode(UpgradeRun::Outcome outcome);

// Whether a window can be shown to a person, from QT_QPA_PLATFORM, DISPLAY and
// WAYLAND_DISPLAY as the environment holds them (unset: empty).
bool displayAvailable(const QByteArray &platform, const QByteArray &display, const QByteArray &waylandDisplay);

// Qt's own texts in the dialogs (buttons, "Show Details…") in Russian, like
// everything else the windows show; where Qt's translations are not
// installed (or packaged beside the program) they stay English.
void installRussianQtTexts();

struct ProgramSetup {
    Dialogs *dialogs = nullptr;
    SessionOpener openSession;
    QStringList arguments; // without the program name, for the run record
    bool unattended = false;
    std::function<void(Upgrade &)> phases; // empty: the whole upgrade
    QString logFile;                       // the run record; empty: a new one in the default folder
    QString titleMark;                     // after the window's caption
    rehearsal::Rehearsal *rehearsal = nullptr; // a rehearsal instead of a run
    bool verify = false;                       // the verify instead of a run: no lock taken, no setting written
    // Armed with the exit code once the outcome is final (the window closed;
    // the run's counts known, when the window then closes by itself; or no
    // window); null: nothing guards the end (tests).
    EndWatchdog *watchdog = nullptr;
    // Ends the process once its run record is complete and the connection
    // closed, without returning; empty: runProgram returns (tests).
    std::function<void(int code)> endProcess = {};
    bool install = false; // the switch install, as the command line was parsed
    UpgradeLockOpener openLock = {}; // the database's upgrade lock; empty: none
    std::chrono::minutes wait{120};  // --wait
};

// The program after the application object exists: one run per settings at
// a time, the run record, the main window (which connects), the event loop,
// the settings written back at exit (first what they held after the login,
// then a cancelled retry dialog's fields), the connection closed last, the
// record's last lines. Returns the exit code.
int runProgram(ProgramSetup setup);

} // namespace dbu
