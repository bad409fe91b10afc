#include "emulator/storage/NativeFile.h"

#include "emulator/storage/NativeFileSteps.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

// The file operations on the C runtime's descriptors and Windows' own calls.
namespace dbu::emulator::native {

using detail::fail;
using detail::fd;
using detail::openLockFile;
using detail::step;

namespace {

std::wstring wide(const QString &path) { return QDir::toNativeSeparators(path).toStdWString(); }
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

} // namespace

FileFacts facts(const QString &path)
{
    FileFacts f;
    struct _stat64 st {};
    if (_wstat64(wide(path).c_str(), &st) != 0) {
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
    f.writable = (st.st_mode & _S_IWRITE) != 0;
    f.readable = (st.st_mode & _S_IREAD) != 0;
    f.modifiedNs = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
    return f;
}

File::File(const QString &path, Mode mode) : m_path(path)
{
    const bool create = mode != Mode::Read;
    if (create)
        step(faults::StorageStep::Create, path, "created");
    if (mode == Mode::Lock) {
        m_handle = openLockFile(path);
        return;
    }
    int flags = _O_BINARY | _O_NOINHERIT;
    flags |= mode == Mode::Read ? _O_RDONLY : _O_RDWR | _O_CREAT;
    if (mode == Mode::CreateNew)
        flags |= _O_EXCL;
    int h = -1;
    const errno_t e = _wsopen_s(&h, wide(path).c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (e != 0)
        fail(path, "opened", e);
    m_handle = h;
}

void File::close() noexcept
{
    if (m_handle < 0)
        return;
    _close(fd(m_handle));
    m_handle = -1;
}

std::int64_t File::read(char *buffer, std::int64_t size)
{
    for (;;) {
        const int n = _read(fd(m_handle), buffer, static_cast<unsigned>(std::min<std::int64_t>(size, 1 << 30)));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            fail(m_path, "read", errno);
    }
}

void File::append(const QByteArray &bytes)
{
    step(faults::StorageStep::Write, m_path, "written");
    if (_lseeki64(fd(m_handle), 0, SEEK_END) < 0)
        fail(m_path, "written", errno);
    const char *p = bytes.constData();
    std::int64_t left = bytes.size();
    while (left > 0) {
        const int n = _write(fd(m_handle), p, static_cast<unsigned>(std::min<std::int64_t>(left, 1 << 30)));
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
    if (!FlushFileBuffers(osHandle(m_handle)))
        fail(m_path, "written to the disk", lastError());
}

void File::truncate(std::int64_t size)
{
    step(faults::StorageStep::Truncate, m_path, "shortened");
    if (const errno_t e = _chsize_s(fd(m_handle), size))
        fail(m_path, "shortened", e);
}

std::int64_t File::size() const
{
    struct _stat64 st {};
    if (_fstat64(fd(m_handle), &st) != 0)
        fail(m_path, "looked at", errno);
    return static_cast<std::int64_t>(st.st_size);
}

void File::copyAccessFrom(const QString &model)
{
    // The read-only attribute is refused before a database is opened; the
    // rest of a file's access comes from its folder.
    (void)model;
}

bool File::tryLock()
{
    // A byte far past the end: the lock covers no data, so the holder's
    // process number stays readable for the one refused.
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFF0u;
    if (LockFileEx(osHandle(m_handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return true;
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
        return false;
    fail(m_path, "locked", lastError());
}

bool File::isAtPath() const
{
    // An open file is seldom moved here (it would have to be opened to be
    // shared for deletion), but the name may have been given to another
    // file once this one was moved: its volume and file index tell.
    BY_HANDLE_FILE_INFORMATION mine{}, there{};
    if (!GetFileInformationByHandle(osHandle(m_handle), &mine))
        return false;
    const HANDLE h = CreateFileW(wide(m_path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool looked = GetFileInformationByHandle(h, &there);
    CloseHandle(h);
    return looked && mine.dwVolumeSerialNumber == there.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == there.nFileIndexHigh && mine.nFileIndexLow == there.nFileIndexLow;
}

void File::removeAndClose() noexcept
{
    // An open file cannot be removed here: close first; a file that another
    // process has opened meanwhile refuses the removal and stays.
    close();
    DeleteFileW(wide(m_path).c_str());
}

void File::removeFromPath()
{
    // An open file cannot be removed here: closed first, and what keeps it
    // (another process) is then reported by the removal.
    close();
    native::remove(m_path);
}

void replace(const QString &from, const QString &to)
{
    step(faults::StorageStep::Rename, to, "replaced");
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(to, "replaced", lastError());
}

void syncFolder(const QString &folder)
{
    (void)folder;  // MOVEFILE_WRITE_THROUGH made the rename durable
}

void remove(const QString &path)
{
    if (!DeleteFileW(wide(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        fail(path, "removed", lastError());
}

std::int64_t processId() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

} // namespace dbu::emulator::native
