#include "LockFileOpen.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbu::lockfile {

Opened open(const QString &path)
{
    Opened opened;
    // O_NOFOLLOW: a symbolic link at the name fails the open (ELOOP) instead
    // of opening what it points to; O_NONBLOCK: a pipe never holds us here.
    int h = -1;
    do
        h = ::open(QFile::encodeName(path).constData(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    while (h < 0 && errno == EINTR);
    if (h < 0) {
        struct stat st {};
        opened.reason = errno == ELOOP && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)
                            ? refusalText(Refusal::SymbolicLink)
                            : QStringLiteral("could not be opened: ") + QString::fromLocal8Bit(std::strerror(errno));
        return opened;
    }
    struct stat st {};
    if (::fstat(h, &st) != 0) {
        opened.reason = QStringLiteral("could not be looked at: ") + QString::fromLocal8Bit(std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        opened.reason = refusalText(Refusal::NotRegular);
    } else if (st.st_nlink > 1) {
        opened.reason = hardLinksText(static_cast<std::int64_t>(st.st_nlink));
    } else {
        // Reads and writes of a regular file never wait anyway; cleared so
        // that nothing later depends on it.
        ::fcntl(h, F_SETFL, ::fcntl(h, F_GETFL) & ~O_NONBLOCK);
        opened.descriptor = h;
        return opened;
    }
    ::close(h);
    return opened;
}

} // namespace dbu::lockfile
