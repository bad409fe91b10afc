#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace dbu::rehearsal {

// A private folder (only its owner may enter it) for what a rehearsal copies
// of the live database: the snapshot when none is kept, its copies, the
// stand-in's files beside them. Removed with the object; its name carries
// the process number, so that once the process is killed the next
// rehearsal removes it. Throws DbError when no folder can be made.
class WorkFolder {
public:
    WorkFolder();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Removes, in `root`, the work folders of processes that no longer run:
// only entries named as WorkFolder names them that are folders of this
// user's own, never a symbolic link, and nothing a link inside them points
// to. Returns how many were removed.
int removeAbandonedWorkFolders(const QString &root = QDir::tempPath());

namespace system {
// Whether a process of that number runs (of any user).
bool processRuns(qint64 pid);
// A folder itself, not a link or junction to one, owned by the current user.
bool isOwnFolder(const QString &path);
} // namespace system

} // namespace dbu::rehearsal
