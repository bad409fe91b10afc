#pragma once

#include <QString>

#include <cstdint>

// Opening a lock file, the one file a program writes whatever it finds
// there: so it is opened only when it is nothing but itself. A symbolic link
// (on Windows any reparse point), a file with a second name (a hard link)
// or anything but a regular file is refused before a byte is read or
// written, for a write through it would overwrite another file.
namespace dbu::lockfile {

struct Opened {
    // The C runtime's descriptor, open for reading and writing; -1 when the
    // file was not opened (or was refused and closed again).
    int descriptor = -1;
    // When -1: why, as the end of a sentence that begins with the file's
    // name ("… is a symbolic link: …", "… could not be opened: …").
    QString reason;
};

// Opens `path` for reading and writing, created when missing.
Opened open(const QString &path);

// The refusals' texts, one for every system.
enum class Refusal { SymbolicLink, ReparsePoint, NotRegular };
QString refusalText(Refusal refusal);
QString hardLinksText(std::int64_t links);

} // namespace dbu::lockfile
