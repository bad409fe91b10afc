#pragma once

#include "Providers.h"
#include "SqlConnection.h"
#include "engine/UpgradeLock.h"

namespace dbu {

// The upgrade lock on a database server: the row LOCK_ID = 1 of the tool's
// own table DBUPDATE_LOCK, locked by SELECT … FOR UPDATE NOWAIT in an open
// transaction of a connection that does nothing else. The server drops the
// lock when that transaction ends, and so when its holder dies. The row
// LOCK_ID = 2 says who holds it: the holder writes it, after taking the
// lock, through a short connection of its own. No step touches the table;
// it is made when missing, and may be dropped while no run goes on.
class ServerUpgradeLock final : public UpgradeLock {
public:
    // `self` is what this run tells the runs that wait for it.
    ServerUpgradeLock(Backend backend, QString connectionString, LockHolder self);
    ~ServerUpgradeLock() override;

    bool tryTake(std::optional<LockHolder> &holder) override;
    void release() override;
    bool heldElsewhere(std::optional<LockHolder> &holder) override;

    static QString tableName() { return QStringLiteral("DBUPDATE_LOCK"); }

private:
    // The table and its two rows, made when missing (autocommit).
    void prepare();
    std::optional<LockHolder> holder();
    void announce();

    Backend m_backend;
    QString m_connectionString;
    LockHolder m_self;
    SqlConnection m_lock;
    bool m_prepared = false;
    bool m_held = false;
};

} // namespace dbu
