#include "emulator/storage/NativeFile.h"

#include "emulator/storage/NativeFileSteps.h"
#include "engine/DbError.h"
#include "engine/FreeName.h"
#include "engine/LockFileOpen.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <cstring>
#include <random>

// What no system does differently; the system calls are in NativeFileUnix.cpp
// and NativeFileWindows.cpp, one of which the build takes.
namespace dbu::emulator::native {

namespace detail {

void fail(const QString &path, const char *what, int systemError)
{
    throw DbError(failureText(path, QString::fromLatin1(what), systemError));
}

void step(faults::StorageStep s, const QString &path, const char *what)
{
    if (const int e = faults::storageStep(s, path))
        fail(path, what, e);
}

std::intptr_t openLockFile(const QString &path)
{
    const lockfile::Opened opened = lockfile::open(path);
    if (opened.descriptor < 0)
        throw DbError(QStringLiteral("The lock file \"%1\" %2").arg(path, opened.reason));
    return opened.descriptor;
}

} // namespace detail

QString failureText(const QString &path, const QString &what, int systemError)
{
    return QStringLiteral("The file \"%1\" could not be %2: %3")
        .arg(path, what, QString::fromLocal8Bit(std::strerror(systemError)));
}

QString resolvedPath(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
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

void replaceWithNew(const QString &path, const std::function<void(File &)> &write)
{
    const QString temporary = uniqueSibling(path, QStringLiteral(".tmp"));
    try {
        {
            File file(temporary, File::Mode::CreateNew);
            write(file);
        }
        replace(temporary, path);
    } catch (const DbError &) {
        try {
            remove(temporary);
        } catch (const DbError &) {
        }
        throw;
    }
    syncFolder(QFileInfo(path).absolutePath());
}

QString writeNew(const QString &stem, const std::function<void(File &)> &write)
{
    const QString temporary = uniqueSibling(stem, QStringLiteral(".tmp"));
    QString name;
    try {
        {
            File file(temporary, File::Mode::CreateNew);
            write(file);
        }
        detail::step(faults::StorageStep::Rename, stem, "created");
        QString reason;
        name = freename::renameToFreeName(temporary, stem, reason);
        if (name.isEmpty())
            throw DbError(QStringLiteral("The file \"%1\" could not be created: %2").arg(stem, reason));
    } catch (const DbError &) {
        try {
            remove(temporary);
        } catch (const DbError &) {
        }
        throw;
    }
    syncFolder(QFileInfo(name).absolutePath());
    return name;
}

QString timedSibling(const QString &path, const QString &what)
{
    return QStringLiteral("%1.%2-%3")
        .arg(path, what, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace dbu::emulator::native
