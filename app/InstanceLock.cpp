#include "InstanceLock.h"

#include "ConnectionSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace dbu {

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
    m_lock = std::make_unique<QLockFile>(path);
    // A run may take long: only a lock whose process is gone counts as stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        m_lock->getLockInfo(&pid, &host, &application);
        message = QStringLiteral("dbupdate is already running (process %1) with the connection settings %2")
                      .arg(pid)
                      .arg(SettingsKey::location());
    } else {
        message = QStringLiteral("cannot create the lock file %1").arg(path);
    }
    m_lock.reset();
    return false;
}

} // namespace dbu
