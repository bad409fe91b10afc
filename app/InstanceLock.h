#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace dbu {

// One run per connection settings at a time. The lock lies beside the
// settings file on Linux (so runs with settings of their own never block
// each other) and in the user's local application data folder on Windows,
// where the settings are the user's registry key. A lock left by a process
// that no longer runs does not block.
class InstanceLock {
public:
    // Takes the lock; on failure, message says why (another run, with its
    // process id, or a lock file that cannot be made).
    bool acquire(QString &message);

    static QString lockPath();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace dbu
