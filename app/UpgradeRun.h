#pragma once

#include "Login.h"
#include "ProgressRelay.h"
#include "RunWait.h"
#include "RunningStatement.h"
#include "engine/UpgradeLock.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace dbu {

namespace rehearsal {
class Rehearsal;
}

class Dialogs;
class RunRecord;
class StepLog;
class Upgrade;

struct RunSetup {
    // Asked from the thread the run works in: on a worker thread pass
    // dialogs that carry the call to the GUI thread (GuiThreadDialogs).
    Dialogs *dialogs = nullptr;
    SessionOpener openSession;
    // The upgrade run; empty: every phase in order.
    std::function<void(Upgrade &)> phases;
    RunRecord *record = nullptr; // null: no record
    bool console = false;        // install or unattended: failed steps and connections also on stderr
    // A rehearsal: login() then takes a snapshot through the live session
    // (or connects to nothing when the snapshot exists) and the run works on
    // a copy of it; the record becomes the rehearsal's plan.
    rehearsal::Rehearsal *rehearsal = nullptr;
    // Called in the run's thread at the end of run(), once the counts and
    // the outcome are known and recorded; empty: nothing.
    std::function<void()> countsKnown = {};
    // The verify instead of the phases: the database read and held against
    // version 7.5, its lines in the record and on stdout, its rows in the log.
    bool verify = false;
    // The database's upgrade lock, taken before the first step; empty: none.
    UpgradeLockOpener openLock = {};
    // How long the run waits for another run's lock or a busy table.
    std::chrono::minutes wait{120};
};

// One run of the upgrade, without widgets: the login loop, the session, the
// phases, the counters and the outcome. Its methods are called one at a time
// from one thread, which then owns the session (a database driver binds a
// connection to the thread that made it).
class UpgradeRun {
public:
    // DatabaseBusy: another run held the database past the wait's bound.
    enum class Outcome { NoRun, Completed, CompletedWithFailures, Aborted, DatabaseBusy };

    UpgradeRun(RunSetup setup, StepLog &log);
    ~UpgradeRun();

    // The login loop; true when connected. A settings value that is not a
    // string escapes as ShellError.
    bool login();
    // Runs on a session connected elsewhere instead (another copy of the
    // database, say); user names it in the record.
    void useSession(std::unique_ptr<Session> session, const QString &user);
    bool connected() const { return bool(m_session); }
    // A cancelled retry dialog's fields, to be written at exit.
    const std::optional<LoginFields> &cancelledRetry() const { return m_cancelledRetry; }
    const QString &user() const { return m_user; }

    // The phases, once, within the database's upgrade lock. An error that
    // escapes them ends the run there; it is kept, not thrown.
    void run();
    bool started() const { return m_started; }
    std::exception_ptr abortError() const { return m_abortError; }

    // After a verify: its exit code (2 when reading failed), and its verdict as the window says it.
    std::optional<int> verifyExitCode() const { return m_verifyCode; }
    QString verifyVerdict() const { return m_verifyVerdict; }

    std::int32_t good() const;
    std::int32_t bad() const;
    Outcome outcome() const;

    // Closes the connection; from the thread that made it.
    void endSession();

    // The long work of login() (opening a database, a snapshot) reports here.
    ProgressRelay &progress() { return m_progress; }
    // The statement of run() under way, for a line naming a long one.
    const RunningStatement &runningStatement() const { return m_statement; }
    // The wait under way (another run's lock, a busy table); cancel it here.
    RunWait &wait() { return m_wait; }

private:
    class LoggedSteps;

    void record(const QString &line) const;
    // A line for the record, and on stderr too for a console run.
    void note(const QString &line) const;
    void attach(std::unique_ptr<Session> session);
    void verify();
    // The rehearsal's part of login(): true when the run has its session.
    bool rehearse(const LoginOutcome *live);
    // Takes the upgrade lock, waiting within the bound; false when no run
    // may follow (the bound passed, the wait cancelled, an error).
    bool takeLock();
    // For a rehearsal: whether another run holds the upgrade lock now (noted).
    bool upgradeUnderWay();
    // The stand-in's wait: its database file free, the session connected.
    bool connectOnceFree();
    // No run: the wait's bound passed with the database still held (noted).
    void endBusy();
    void releaseLock();

    RunSetup m_setup;
    ProgressRelay m_progress;
    RunningStatement m_statement;
    RunWait m_wait;
    Waiter m_waiter;
    std::unique_ptr<UpgradeLock> m_lock;
    QString m_connectionString;
    bool m_databaseBusy = false;
    // The login found the database held for another run's session; the
    // session stands in until the run connects once it is free.
    std::optional<std::optional<LockHolder>> m_heldBy;
    std::unique_ptr<LoggedSteps> m_steps;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<Upgrade> m_upgrade;
    std::optional<LoginFields> m_cancelledRetry;
    QString m_user;
    std::exception_ptr m_abortError;
    bool m_started = false;
    std::optional<int> m_verifyCode;
    QString m_verifyVerdict;
};

} // namespace dbu
