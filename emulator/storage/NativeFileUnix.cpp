#include "emulator/storage/NativeFile.h"

#include "emulator/storage/NativeFileSteps.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The file operations on POSIX calls.
namespace dbu::emulator::native {

using detail::fail;
using detail::fd;
using detail::openLockFile;
using detail::step;

FileFacts facts(const QString &path)
{
    FileFacts f;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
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
    f.writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
                 ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    // The bits themselves too: the superuser passes access() whatever they say.
    f.readable = (st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) != 0 &&
                 ::access(QFile::encodeName(path).constData(), R_OK) == 0;
    f.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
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
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= mode == Mode::Read ? O_RDONLY | O_NONBLOCK : O_RDWR | O_CREAT;
    if (mode == Mode::CreateNew)
        flags |= O_EXCL;
    const int h = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (h < 0)
        fail(path, "opened", errno);
    m_handle = h;
}

void File::close() noexcept
{
    if (m_handle < 0)
        return;
    ::close(fd(m_handle));
    m_handle = -1;
}

std::int64_t File::read(char *buffer, std::int64_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd(m_handle), buffer, static_cast<size_t>(size));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            fail(m_path, "read", errno);
    }
}

void File::append(const QByteArray &bytes)
{
    step(faults::StorageStep::Write, m_path, "written");
    if (::lseek(fd(m_handle), 0, SEEK_END) < 0)
        fail(m_path, "written", errno);
    const char *p = bytes.constData();
    std::int64_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd(m_handle), p, static_cast<size_t>(left));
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
    if (::fsync(fd(m_handle)) != 0)
        fail(m_path, "written to the disk", errno);
}

void File::truncate(std::int64_t size)
{
    step(faults::StorageStep::Truncate, m_path, "shortened");
    if (::ftruncate(fd(m_handle), static_cast<off_t>(size)) != 0)
        fail(m_path, "shortened", errno);
}

std::int64_t File::size() const
{
    struct stat st {};
    if (::fstat(fd(m_handle), &st) != 0)
        fail(m_path, "looked at", errno);
    return static_cast<std::int64_t>(st.st_size);
}

void File::copyAccessFrom(const QString &model)
{
    struct stat st {};
    if (::stat(QFile::encodeName(model).constData(), &st) != 0)
        fail(model, "looked at", errno);
    // The owner first: a change of owner may clear set-id bits.
    if (::fchown(fd(m_handle), st.st_uid, st.st_gid) != 0 && errno != EPERM)
        fail(m_path, "given its owner", errno);
    if (::fchmod(fd(m_handle), st.st_mode & 07777) != 0)
        fail(m_path, "given its access rights", errno);
}

bool File::tryLock()
{
    // flock belongs to this open file, so no other open and close of the
    // same file in this process lets it go.
    while (::flock(fd(m_handle), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            fail(m_path, "locked", errno);
    }
    return true;
}

bool File::isAtPath() const
{
    struct stat mine {}, there {};
    if (::fstat(fd(m_handle), &mine) != 0 || ::stat(QFile::encodeName(m_path).constData(), &there) != 0)
        return false;
    return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

void File::removeAndClose() noexcept
{
    // Removed while still locked: a process that opened it meanwhile finds
    // it gone from its path and starts again with a new one.
    ::unlink(QFile::encodeName(m_path).constData());
    close();
}

void File::removeFromPath()
{
    // An open file can be removed here; it stays open.
    native::remove(m_path);
}

void replace(const QString &from, const QString &to)
{
    step(faults::StorageStep::Rename, to, "replaced");
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(to, "replaced", errno);
}

void syncFolder(const QString &folder)
{
    step(faults::StorageStep::Sync, folder, "written to the disk");
    const int h = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (h < 0)
        fail(folder, "opened", errno);
    const int result = ::fsync(h);
    const int e = errno;
    ::close(h);
    if (result != 0 && e != EINVAL)
        fail(folder, "written to the disk", e);
}

void remove(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        fail(path, "removed", errno);
}

std::int64_t processId() { return static_cast<std::int64_t>(::getpid()); }

} // namespace dbu::emulator::native
