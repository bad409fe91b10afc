#pragma once

#include "DbError.h"
#include "Waiting.h"

#include <memory>

namespace dbu {

// The lock that lets one upgrade at a time work on a database, whoever
// runs it from wherever. Held from after the login to before the summary;
// released by the database when its holder dies.
class UpgradeLock {
public:
    virtual ~UpgradeLock() = default;

    // One try: true when the lock is now ours. False when another run holds
    // it; `holder` then names it when that can be learnt. Any other failure
    // throws DbError.
    virtual bool tryTake(std::optional<LockHolder> &holder) = 0;
    // Gives the lock back; harmless when not held. Never throws.
    virtual void release() = 0;
    // Whether another run holds the lock now, for a run that takes none (a
    // rehearsal): one try, given back at once, making nothing that is
    // missing. `holder` as for tryTake().
    virtual bool heldElsewhere(std::optional<LockHolder> &holder)
    {
        (void)holder;
        return false;
    }
};

// A connect refused because another run holds the database for its own
// session (the stand-in's file lock): a reason to wait, not to ask again.
class DatabaseHeld : public DbError {
public:
    DatabaseHeld(const DbError &refusal, std::optional<LockHolder> holder)
        : DbError(refusal.message(), refusal.cause()), m_holder(std::move(holder))
    {
    }
    const std::optional<LockHolder> &holder() const { return m_holder; }

private:
    std::optional<LockHolder> m_holder;
};

// Takes the lock within the waiter's bound: true when taken, false when
// the bound passed with another run still holding it.
bool takeUpgradeLock(UpgradeLock &lock, Waiter &waiter);

// The upgrade lock of the database a connection string names, not yet
// taken; `self` is what the holder tells the runs that wait. Null: the
// session holds the database for itself (the stand-in's file lock).
using UpgradeLockOpener =
    std::function<std::unique_ptr<UpgradeLock>(const QString &connectionString, const LockHolder &self)>;

} // namespace dbu
