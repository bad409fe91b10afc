#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QFile;

// What the shell asks the operating system about its own files (the run
// record, the instance lock): which file a name stands for, whatever the
// name, a write that reaches the disk, a lock that never waits. The one unit
// of the shell with code for each system.
namespace dbu::localfiles {

struct Facts {
    enum class Kind { Regular, Folder, Disk, Other }; // Other: a character device, a pipe, a socket
    Kind kind = Kind::Other;
    // Device and inode on Linux, volume and file index on Windows; both 0
    // where the system gives none (a pipe on Windows).
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::int64_t size = 0;

    bool sameFileAs(const Facts &other) const
    {
        return (device || file) && device == other.device && file == other.file;
    }
};

// Follows symbolic links; empty when the name stands for nothing or cannot
// be looked at.
std::optional<Facts> factsOf(const QString &path);
std::optional<Facts> factsOf(const QFile &open);

// The two ways of opening a file that is to be written, as `file` names
// it; each gives an empty text, or the system's reason, in English whatever
// the user's language (it goes to stderr and the run record).
// A new file, which must not exist yet, readable by its owner only.
QString createNew(QFile &file);
// An existing file: a pipe (a FIFO, /dev/stderr on a pipe) for writing only,
// and only while a process reads it, since what goes into a pipe nobody
// reads is lost (and a full one would stop the writer for good); anything
// else for reading and writing.
QString openExistingForWriting(QFile &file);

// Puts what was written to an open file on the disk; false with the
// system's reason.
bool syncToDisk(QFile &open, QString &reason);

enum class Lock { Taken, HeldElsewhere, Failed };
// An exclusive lock on an open file, held until the file is closed, and
// dropped by the system when the process dies. Never waits.
Lock tryLock(QFile &open, QString &reason);

} // namespace dbu::localfiles
