/*
 * Answers the two system questions of WorkFolder.h with POSIX calls that change nothing.
 */
#include "WorkFolder.h"

#include <QFile>

#include <cerrno>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbu::rehearsal::system {

// Signal 0 is not delivered: kill only checks that the process exists and may be signalled.
bool processRuns(qint64 pid)
{
    // EPERM: it runs, as another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// lstat describes a link itself, so a link to a folder fails S_ISDIR.
bool isOwnFolder(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace dbu::rehearsal::system
