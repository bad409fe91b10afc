#pragma once

#include "engine/Session.h"
#include "engine/UpgradeLock.h"

#include <memory>

namespace dbu {

// A connected session for a connection string: the provider picks the
// backend (Emulator: the embedded stand-in; MSDASQL…: ODBC; MSDAORA…,
// OraOLEDB.Oracle…: OCI where Qt has it, else ODBC). Throws DbError when the
// provider is unknown or the connection fails.
std::unique_ptr<Session> openSession(const QString &connectionString);

// The same for a database that must stay as it is (a rehearsal's live
// source): the stand-in opens its files without writing them, its journal
// aside, and refuses changes; other backends are sent only the caller's
// queries.
std::unique_ptr<Session> openReadOnlySession(const QString &connectionString);

// The upgrade lock of the database: on a server the tool's own lock table;
// null for the stand-in, whose session holds its database file for itself.
std::unique_ptr<UpgradeLock> openUpgradeLock(const QString &connectionString, const LockHolder &self);

} // namespace dbu
