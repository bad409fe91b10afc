#include "LocalFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "engine/WindowsMessage.h"

#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dbu::localfiles {

namespace {

#ifdef _WIN32
HANDLE osHandle(const QFile &open)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(open.handle()));
}

std::optional<Facts> factsOfHandle(HANDLE h)
{
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    Facts f;
    if (GetFileType(h) != FILE_TYPE_DISK)
        return f;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return std::nullopt;
    f.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Facts::Kind::Folder : Facts::Kind::Regular;
    f.device = info.dwVolumeSerialNumber;
    f.file = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    f.size = std::int64_t((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return f;
}
#else
// strerror's text in the C locale, which is English.
QString englishReason(int error)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return QString::fromLocal8Bit(c ? strerror_l(error, c) : std::strerror(error));
}

// Takes over an open descriptor, or closes it; the reason when either fails.
QString takeOver(QFile &file, int fd, QIODevice::OpenMode mode)
{
    if (fd < 0)
        return englishReason(errno);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}

Facts factsOfStat(const struct stat &st)
{
    Facts f;
    f.kind = S_ISREG(st.st_mode)   ? Facts::Kind::Regular
             : S_ISDIR(st.st_mode) ? Facts::Kind::Folder
             : S_ISBLK(st.st_mode) ? Facts::Kind::Disk
                                   : Facts::Kind::Other;
    f.device = std::uint64_t(st.st_dev);
    f.file = std::uint64_t(st.st_ino);
    f.size = std::int64_t(st.st_size);
    return f;
}
#endif

} // namespace

std::optional<Facts> factsOf(const QString &path)
{
#ifdef _WIN32
    // No access asked: only the file's identity, whoever else has it open.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<Facts> f = factsOfHandle(h);
    CloseHandle(h);
    return f;
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return factsOfStat(st);
#endif
}

std::optional<Facts> factsOf(const QFile &open)
{
    if (open.handle() < 0)
        return std::nullopt;
#ifdef _WIN32
    return factsOfHandle(osHandle(open));
#else
    struct stat st {};
    if (::fstat(open.handle(), &st) != 0)
        return std::nullopt;
    return factsOfStat(st);
#endif
}

QString createNew(QFile &file)
{
#ifdef _WIN32
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    return {};
#else
    return takeOver(file, ::open(QFile::encodeName(file.fileName()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600),
                    QIODevice::WriteOnly);
#endif
}

QString openExistingForWriting(QFile &file)
{
#ifdef _WIN32
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return file.errorString();
    return {};
#else
    const QByteArray name = QFile::encodeName(file.fileName());
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return takeOver(file, ::open(name.constData(), O_RDWR | O_CLOEXEC), QIODevice::ReadWrite);
    // Without O_NONBLOCK the open would wait for a reader; with it, no
    // reader is ENXIO.
    const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO)
        return QStringLiteral("it is a pipe that no process reads (%1)").arg(englishReason(ENXIO));
    // Once read, written as any pipe: a full one makes the writer wait for
    // its reader rather than lose lines.
    if (fd >= 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const QString reason = englishReason(errno);
            ::close(fd);
            return reason;
        }
    }
    return takeOver(file, fd, QIODevice::WriteOnly);
#endif
}

bool syncToDisk(QFile &open, QString &reason)
{
    if (!open.flush()) {
        reason = open.errorString();
        return false;
    }
#ifdef _WIN32
    if (!FlushFileBuffers(osHandle(open))) {
        reason = windows::systemMessage(GetLastError());
        return false;
    }
#else
    if (::fsync(open.handle()) != 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    return true;
}

Lock tryLock(QFile &open, QString &reason)
{
#ifdef _WIN32
    // A byte far past the end: the lock covers no data, so the holder's
    // process number stays readable for the one refused.
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFF0u;
    if (LockFileEx(osHandle(open), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return Lock::Taken;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return Lock::HeldElsewhere;
    reason = windows::systemMessage(error);
    return Lock::Failed;
#else
    // flock belongs to this open file: no other open and close of the same
    // file, in this process or another, lets it go.
    while (::flock(open.handle(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Lock::HeldElsewhere;
        if (errno != EINTR) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return Lock::Failed;
        }
    }
    return Lock::Taken;
#endif
}

} // namespace dbu::localfiles
