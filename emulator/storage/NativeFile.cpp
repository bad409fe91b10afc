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

namespace {

// `write` into a new temporary file beside `path`, closed, then handed to
// `place`, which gives it its name and returns it (empty: not placed, the
// temporary file removed); the folder synced. On failure the temporary file
// is removed.
QString writeAndPlace(const QString &path, const std::function<void(File &)> &write,
                      const std::function<QString(const QString &temporary)> &place)
{
    const QString temporary = uniqueSibling(path, QStringLiteral(".tmp"));
    QString name;
    try {
        {
            File file(temporary, File::Mode::CreateNew);
            write(file);
        }
        name = place(temporary);
        if (name.isEmpty())
            remove(temporary);
    } catch (const DbError &) {
        try {
            remove(temporary);
        } catch (const DbError &) {
        }
        throw;
    }
    if (!name.isEmpty())
        syncFolder(QFileInfo(name).absolutePath());
    return name;
}

} // namespace

void replaceWithNew(const QString &path, const std::function<void(File &)> &write)
{
    writeAndPlace(path, write, [&](const QString &temporary) {
        replace(temporary, path);
        return path;
    });
}

QString writeNew(const QString &stem, const std::function<void(File &)> &write)
{
    return writeAndPlace(stem, write, [&](const QString &temporary) {
        detail::step(faults::StorageStep::Rename, stem, "created");
        QString reason;
        const QString name = freename::renameToFreeName(temporary, stem, reason);
        if (name.isEmpty())
            throw DbError(QStringLiteral("The file \"%1\" could not be created: %2").arg(stem, reason));
        return name;
    });
}

bool writeWhereFree(const QString &path, const std::function<void(File &)> &write)
{
    return !writeAndPlace(path, write, [&](const QString &temporary) {
                detail::step(faults::StorageStep::Rename, path, "created");
                QString reason;
                switch (freename::renameNoReplace(temporary, path, reason)) {
                case freename::Rename::Done:
                    return path;
                case freename::Rename::Taken:
                    return QString();
                case freename::Rename::Failed:
                    break;
                }
                throw DbError(QStringLiteral("The file \"%1\" could not be created: %2").arg(path, reason));
            }).isEmpty();
}

QString timedSibling(const QString &path, const QString &what)
{
    return QStringLiteral("%1.%2-%3")
        .arg(path, what, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace dbu::emulator::native
