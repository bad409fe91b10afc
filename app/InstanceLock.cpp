#include "InstanceLock.h"

#include "ConnectionSettings.h"
#include "LocalFiles.h"
#include "engine/LockFileOpen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace dbu {

namespace {

// The process the holder's file names; 0 when it names none (yet).
qint64 holderOf(QFile &file)
{
    return file.readLine(32).trimmed().toLongLong();
}

bool isAtItsPath(const QFile &file, const QString &path)
{
    const std::optional<localfiles::Facts> open = localfiles::factsOf(file);
    const std::optional<localfiles::Facts> there = localfiles::factsOf(path);
    return open && there && open->sameFileAs(*there);
}

} // namespace

QString InstanceLock::lockPath()
{
#ifdef _WIN32
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("dbupdate"));
#else
    const QString folder = QFileInfo(SettingsKey::location()).absolutePath();
#endif
    // Not the settings file's own name plus ".lock": QSettings locks that
    // one briefly whenever it writes the file.
    return QDir(folder).filePath(QStringLiteral("dbupdate.lock"));
}

bool InstanceLock::acquire(QString &message)
{
    const QString path = lockPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        message = QStringLiteral("cannot create the folder of the lock file %1").arg(path);
        return false;
    }
    // A holder that ends between our open and our lock removes the file we
    // opened: then we start again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Never through a link: what a link names is not ours to write.
        const lockfile::Opened opened = lockfile::open(path);
        if (opened.descriptor < 0) {
            message = QStringLiteral("the lock file %1 %2").arg(path, opened.reason);
            return false;
        }
        auto file = std::make_unique<QFile>();
        if (!file->open(opened.descriptor, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            message = QStringLiteral("cannot open the lock file %1: %2").arg(path, file->errorString());
            return false;
        }
        QString reason;
        switch (localfiles::tryLock(*file, reason)) {
        case localfiles::Lock::Taken:
            break;
        case localfiles::Lock::HeldElsewhere: {
            const qint64 holder = holderOf(*file);
            message = QStringLiteral("dbupdate is already running%1 with the connection settings %2")
                          .arg(holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString(),
                               SettingsKey::location());
            return false;
        }
        case localfiles::Lock::Failed:
            message = QStringLiteral("cannot lock the lock file %1: %2").arg(path, reason);
            return false;
        }
        if (!isAtItsPath(*file, path))
            continue;
        // Whatever an earlier holder left is replaced.
        const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (!file->resize(0) || file->write(holder) != holder.size() || !file->flush()) {
            message = QStringLiteral("cannot write the lock file %1: %2").arg(path, file->errorString());
            return false;
        }
        m_file = std::move(file);
        m_path = path;
        return true;
    }
    message = QStringLiteral("the lock file %1 keeps being replaced").arg(path);
    return false;
}

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
    if (!m_file)
        return;
#ifdef _WIN32
    // An open file cannot be removed here: closed first; one that another
    // run has opened meanwhile refuses the removal and stays.
    m_file->close();
    QFile::remove(m_path);
#else
    // Removed while still locked: a run that opened it meanwhile finds it
    // gone from its path and starts again with a new one.
    QFile::remove(m_path);
    m_file->close();
#endif
    m_file.reset();
}

} // namespace dbu
