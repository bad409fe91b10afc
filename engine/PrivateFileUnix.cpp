#include "PrivateFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace dbu {

namespace {

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

QString failure(const QString &path)
{
    return QStringLiteral("The file \"%1\" could not be made readable by its owner only: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

QString restrictToOwner(QFileDevice &device)
{
    struct stat st {};
    if (::fstat(device.handle(), &st) != 0)
        return failure(device.fileName());
    if (!S_ISREG(st.st_mode) || (st.st_mode & 07777) == ownerOnly)
        return {};
    // The umask only takes bits away; this also undoes one that took the owner's.
    return ::fchmod(device.handle(), ownerOnly) == 0 ? QString() : failure(device.fileName());
}

QString restrictToOwner(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return failure(path);
    if (!S_ISREG(st.st_mode) || (st.st_mode & 07777) == ownerOnly)
        return {};
    return ::chmod(name.constData(), ownerOnly) == 0 ? QString() : failure(path);
}

} // namespace dbu
