#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace dbu {

class DbError;

// Who holds a database's upgrade lock, as far as the holder told.
struct LockHolder {
    QString workstation;
    QString user;
    QDateTime since;
};

// What a run waits for.
struct WaitReason {
    enum class Kind {
        AnotherRun,  // the database's upgrade lock, held by another run
        BusyObject   // a statement refused because another session has the object
    };
    Kind kind = Kind::AnotherRun;
    std::optional<LockHolder> holder; // AnotherRun: when the holder could be learnt
    QString caption;                  // BusyObject: the step, or the statement outside a step
};

// True for the database's "busy" refusals, and only for them: Oracle's
// ORA-00054 and PostgreSQL's SQLSTATE 55P03. A lost connection is not busy.
bool isBusyError(const DbError &error);

// Time as a wait sees it; a test passes a clock that does not sleep.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    virtual std::chrono::milliseconds now() const = 0;
    virtual void sleep(std::chrono::milliseconds pause) = 0;
};
// The steady clock of the system.
WaitClock &systemWaitClock();

// Who is told of a wait, from the waiting thread: about once a second while
// it lasts, and once when it is over. Asked to stop, the wait throws
// WorkCancelled.
class WaitListener {
public:
    virtual ~WaitListener() = default;
    virtual void waiting(const WaitReason &reason, std::chrono::milliseconds waited) = 0;
    virtual void waitOver() = 0;
    virtual bool cancelRequested() const { return false; }
};

// Tries again what another holder keeps from us, within one bound: pauses
// of 1 s growing to 10 s between tries, a last try when the bound is
// reached. A bound of 0 tries once.
class Waiter {
public:
    explicit Waiter(std::chrono::milliseconds bound, WaitClock &clock = systemWaitClock(),
                    WaitListener *listener = nullptr)
        : m_bound(bound), m_clock(clock), m_listener(listener)
    {
    }

    std::chrono::milliseconds bound() const { return m_bound; }

    // Calls `attempt` until it returns true (then true) or the bound has
    // passed (then false). `attempt` may fill in the reason (the holder it
    // found). The first try is made at once, unannounced.
    bool until(WaitReason reason, const std::function<bool(WaitReason &reason)> &attempt);

    // The pause before try number `tried` + 1.
    static std::chrono::milliseconds pauseAfter(int tried);

private:
    // Sleeps `pause` in short slices, telling the listener.
    void pause(const WaitReason &reason, std::chrono::milliseconds started, std::chrono::milliseconds pause);

    std::chrono::milliseconds m_bound;
    WaitClock &m_clock;
    WaitListener *m_listener;
};

} // namespace dbu
