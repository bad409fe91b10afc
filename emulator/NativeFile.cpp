#include "NativeFile.h"

#include "Faults.h"
#include "engine/DbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace dbu::emulator::native {

namespace {

[[noreturn]] void fail(const QString &path, const char *what, int systemError)
{
    throw DbError(failureText(path, QString::fromLatin1(what), systemError));
}

// The fault hook of the tests, then the step itself.
void step(faults::StorageStep s, const QString &path, const char *what)
{
    if (const int e = faults::storageStep(s, path))
        fail(path, what, e);
}

#ifdef _WIN32
std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }
int fd(std::intptr_t handle) { return static_cast<int>(handle); }
HANDLE osHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd(handle))); }
int lastError()
{
    // The CRT's numbers, so that one message table serves both systems.
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}
#else
int fd(std::intptr_t handle) { return static_cast<int>(handle); }
#endif

} // namespace

QString failureText(const QString &path, const QString &what, int systemError)
{
    return QStringLiteral("The file \"%1\" could not be %2: %3")
        .arg(path, what, QString::fromLocal8Bit(std::strerror(systemError)));
}

FileFacts facts(const QString &path)
{
    FileFacts f;
#ifdef _WIN32
    struct _stat64 st {};
    if (_wstat64(wide(path).c_str(), &st) != 0) {
#else
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
#endif
        f.error = QString::fromLocal8Bit(std::strerror(errno));
        return f;
    }
    f.kind = (st.st_mode & S_IFMT) == S_IFREG   ? FileFacts::Regular
             : (st.st_mode & S_IFMT) == S_IFDIR ? FileFacts::Folder
                                                : FileFacts::Other;
    f.size = static_cast<std::int64_t>(st.st_size);
    f.links = static_cast<std::int64_t>(st.st_nlink);
    f.device = static_cast<std::uint64_t>(st.st_dev);
    f.inode = static_cast<std::uint64_t>(st.st_ino);
#ifdef _WIN32
    f.writable = (st.st_mode & _S_IWRITE) != 0;
    f.readable = (st.st_mode & _S_IREAD) != 0;
    f.modifiedNs = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
#else
    f.writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                 ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    // The bits themselves too: the superuser passes access() whatever they say.
    f.readable = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0 &&
                 ::access(QFile::encodeName(path).constData(), R_OK) == 0;
    f.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return f;
}

QString resolvedPath(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}

File::File(const QString &path, Mode mode) : m_path(path)
{
    const bool create = mode != Mode::Read;
    if (create)
        step(faults::StorageStep::Create, path, "created");
#ifdef _WIN32
    int flags = _O_BINARY | _O_NOINHERIT;
    flags |= mode == Mode::Read ? _O_RDONLY : _O_RDWR | _O_CREAT;
    if (mode == Mode::CreateNew)
        flags |= _O_EXCL;
    int h = -1;
    const errno_t e = _wsopen_s(&h, wide(path).c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (e != 0)
        fail(path, "opened", e);
#else
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= mode == Mode::Read ? O_RDONLY | O_NONBLOCK : O_RDWR | O_CREAT;
    if (mode == Mode::CreateNew)
        flags |= O_EXCL;
    const int h = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (h < 0)
        fail(path, "opened", errno);
#endif
    m_handle = h;
}

File::File(File &&other) noexcept : m_path(std::move(other.m_path)), m_handle(other.m_handle)
{
    other.m_handle = -1;
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        close();
        m_path = std::move(other.m_path);
        m_handle = other.m_handle;
        other.m_handle = -1;
    }
    return *this;
}

File::~File() { close(); }

void File::close() noexcept
{
    if (m_handle < 0)
        return;
#ifdef _WIN32
    _close(fd(m_handle));
#else
    ::close(fd(m_handle));
#endif
    m_handle = -1;
}

std::int64_t File::read(char *buffer, std::int64_t size)
{
    for (;;) {
#ifdef _WIN32
        const int n = _read(fd(m_handle), buffer, static_cast<unsigned>(std::min<std::int64_t>(size, 1 << 30)));
#else
        const ssize_t n = ::read(fd(m_handle), buffer, static_cast<size_t>(size));
#endif
        if (n >= 0)
            return n;
        if (errno != EINTR)
            fail(m_path, "read", errno);
    }
}

void File::append(const QByteArray &bytes)
{
    step(faults::StorageStep::Write, m_path, "written");
#ifdef _WIN32
    if (_lseeki64(fd(m_handle), 0, SEEK_END) < 0)
        fail(m_path, "written", errno);
#else
    if (::lseek(fd(m_handle), 0, SEEK_END) < 0)
        fail(m_path, "written", errno);
#endif
    const char *p = bytes.constData();
    std::int64_t left = bytes.size();
    while (left > 0) {
#ifdef _WIN32
        const int n = _write(fd(m_handle), p, static_cast<unsigned>(std::min<std::int64_t>(left, 1 << 30)));
#else
        const ssize_t n = ::write(fd(m_handle), p, static_cast<size_t>(left));
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(m_path, "written", n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
    }
}

void File::sync()
{
    step(faults::StorageStep::Sync, m_path, "written to the disk");
#ifdef _WIN32
    if (!FlushFileBuffers(osHandle(m_handle)))
        fail(m_path, "written to the disk", lastError());
#else
    if (::fsync(fd(m_handle)) != 0)
        fail(m_path, "written to the disk", errno);
#endif
}

void File::truncate(std::int64_t size)
{
    step(faults::StorageStep::Truncate, m_path, "shortened");
#ifdef _WIN32
    if (const errno_t e = _chsize_s(fd(m_handle), size))
        fail(m_path, "shortened", e);
#else
    if (::ftruncate(fd(m_handle), static_cast<off_t>(size)) != 0)
        fail(m_path, "shortened", errno);
#endif
}

std::int64_t File::size() const
{
#ifdef _WIN32
    struct _stat64 st {};
    if (_fstat64(fd(m_handle), &st) != 0)
#else
    struct stat st {};
    if (::fstat(fd(m_handle), &st) != 0)
#endif
        fail(m_path, "looked at", errno);
    return static_cast<std::int64_t>(st.st_size);
}

void File::copyAccessFrom(const QString &model)
{
#ifdef _WIN32
    // The read-only attribute is refused before a database is opened; the
    // rest of a file's access comes from its folder.
    (void)model;
#else
    struct stat st {};
    if (::stat(QFile::encodeName(model).constData(), &st) != 0)
        fail(model, "looked at", errno);
    // The owner first: a change of owner may clear set-id bits.
    if (::fchown(fd(m_handle), st.st_uid, st.st_gid) != 0 && errno != EPERM)
        fail(m_path, "given its owner", errno);
    if (::fchmod(fd(m_handle), st.st_mode & 07777) != 0)
        fail(m_path, "given its access rights", errno);
#endif
}

bool File::tryLock()
{
#ifdef _WIN32
    // A byte far past the end: the lock covers no data, so the holder's
    // process number stays readable for the one refused.
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFF0u;
    if (LockFileEx(osHandle(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return true;
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
        return false;
    fail(m_path, "locked", lastError());
#else
    // flock belongs to this open file, so no other open and close of the
    // same file in this process lets it go.
    while (::flock(fd(m_handle), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            fail(m_path, "locked", errno);
    }
    return true;
#endif
}

bool File::isAtPath() const
{
#ifdef _WIN32
    // A file that is open cannot be removed or replaced under its name here.
    return true;
#else
    struct stat mine {}, there {};
    if (::fstat(fd(m_handle), &mine) != 0 || ::stat(QFile::encodeName(m_path).constData(), &there) != 0)
        return false;
    return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
#endif
}

void File::removeAndClose() noexcept
{
#ifdef _WIN32
    // An open file cannot be removed here: close first; a file that another
    // process has opened meanwhile refuses the removal and stays.
    close();
    DeleteFileW(wide(m_path).c_str());
#else
    // Removed while still locked: a process that opened it meanwhile finds
    // it gone from its path and starts again with a new one.
    ::unlink(QFile::encodeName(m_path).constData());
    close();
#endif
}

void replace(const QString &from, const QString &to)
{
    step(faults::StorageStep::Rename, to, "replaced");
#ifdef _WIN32
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(to, "replaced", lastError());
#else
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(to, "replaced", errno);
#endif
}

void syncFolder(const QString &folder)
{
#ifdef _WIN32
    (void)folder;  // MOVEFILE_WRITE_THROUGH made the rename durable
#else
    step(faults::StorageStep::Sync, folder, "written to the disk");
    const int h = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (h < 0)
        fail(folder, "opened", errno);
    const int result = ::fsync(h);
    const int e = errno;
    ::close(h);
    if (result != 0 && e != EINVAL)
        fail(folder, "written to the disk", e);
#endif
}

void remove(const QString &path)
{
#ifdef _WIN32
    if (!DeleteFileW(wide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        fail(path, "removed", lastError());
#else
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        fail(path, "removed", errno);
#endif
}

QString uniqueSibling(const QString &path, const QString &suffix)
{
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = std::random_device{}();
    return QStringLiteral("%1.%2-%3-%4%5")
        .arg(path)
        .arg(processId())
        .arg(++counter)
        .arg(salt, 8, 16, QChar(u'0'))
        .arg(suffix);
}

std::int64_t processId()
{
#ifdef _WIN32
    return static_cast<std::int64_t>(GetCurrentProcessId());
#else
    return static_cast<std::int64_t>(::getpid());
#endif
}

} // namespace dbu::emulator::native
