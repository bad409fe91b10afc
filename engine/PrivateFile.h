#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace dbu {

// Files that hold copies of live data or what was sent to a database
// (snapshots, plans, run records, the stand-in's journal) are readable by
// their owner only, whatever the umask: mode 0600 on POSIX systems; on
// Windows, outside the user's profile (whose folders are the user's own
// already), a protected access list that names the current user alone.
// Anything but a regular file (--log /dev/stderr, say) is left as it is.
// Each returns an empty text, or why it failed (the file then closed).

// Opens `file` with `mode` (which writes), creating it owner-only; an
// existing file is made owner-only as well.
QString openPrivate(QFile &file, QIODevice::OpenMode mode);
// The same for a file written whole and renamed into place: its temporary
// file is owner-only before anything is written to it, and so is the file
// it becomes.
QString openPrivate(QSaveFile &file, QIODevice::OpenMode mode);
QString commitPrivate(QSaveFile &file);

// The system's part. Makes the file open in `device` owner-only (on POSIX
// through its handle, which a QSaveFile's unnamed temporary file has).
QString restrictToOwner(QFileDevice &device);
// The same for the file at `path`.
QString restrictToOwner(const QString &path);

} // namespace dbu
