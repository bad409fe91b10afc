#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace dbu {

// One run per connection settings at a time. The lock lies beside the
// settings file on Linux (so runs with settings of their own never block
// each other) and in the user's local application data folder on Windows,
// where the settings are the user's registry key.
//
// The lock is the system's lock on the open file, not the process number
// the file holds: the system drops it when its process ends in any way, and
// two runs that start together cannot both take it. So a file that no
// running dbupdate holds never blocks, whatever it says: empty, garbage, the
// number of a process that is gone or of another program (a process number
// is reused; a program's name proves nothing). The number is written only to
// tell a second run which process it waits for.
class InstanceLock {
public:
    InstanceLock() = default;
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    ~InstanceLock();

    // Takes the lock; on failure, message says why (another run, with its
    // process id, a lock file that cannot be made, or one that is a link,
    // has a second name or is no regular file, which is left unwritten).
    bool acquire(QString &message);
    // Lets the lock go and removes its file, as the destructor does: for a
    // process that ends without its destructors.
    void release();

    static QString lockPath();

private:
    std::unique_ptr<QFile> m_file;
    QString m_path;
};

} // namespace dbu
