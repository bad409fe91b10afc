#include "FreeName.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace dbu::freename {

namespace {

Rename failed(QString &reason)
{
    reason = QString::fromLocal8Bit(std::strerror(errno));
    return Rename::Failed;
}

} // namespace

Rename renameNoReplace(const QString &from, const QString &to, QString &reason)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Rename::Done;
    if (errno == EEXIST)
        return Rename::Taken;
    if (errno != EINVAL && errno != ENOSYS)
        return failed(reason);
    // A file system without that rename: a second name, which is never
    // given when taken, then the first one removed.
    if (::link(source.constData(), target.constData()) != 0)
        return errno == EEXIST ? Rename::Taken : failed(reason);
    if (::unlink(source.constData()) != 0)
        return failed(reason);
    return Rename::Done;
}

} // namespace dbu::freename
