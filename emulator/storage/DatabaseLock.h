#pragma once

#include "emulator/storage/NativeFile.h"

#include <QString>

#include <optional>

namespace dbu::emulator {

// One session at a time per database: an exclusive lock on "<dump>.lock"
// beside the dump, which holds the holder's process number, then its
// workstation, user and start, a line each. Taken when a session opens the
// database, given back (and the file removed) when it ends; the system
// drops it when the process dies. Never waits.
class DatabaseLock {
public:
    // `dumpPath` is the dump itself (symbolic links followed), `shownPath`
    // the name the user gave, `user` the session's. Throws DatabaseHeld
    // (ORA-00054 naming the holder's process) when another process has the
    // database, the system's error, or DbError naming the lock file when it
    // is a link, has a second name or is no regular file (nothing is then
    // written to it).
    DatabaseLock(const QString &dumpPath, const QString &shownPath, const QString &user = {});
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;
    ~DatabaseLock();

private:
    std::optional<native::File> m_file;
};

} // namespace dbu::emulator
