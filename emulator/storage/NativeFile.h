#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// The file operations of the stand-in's storage, on the system's own calls:
// every failure carries the system's message and the file's path, a sync
// reaches the disk, a lock never waits. The one unit with platform code:
// one source per system behind this header.
namespace dbu::emulator::native {

struct FileFacts {
    enum Kind { Missing, Regular, Folder, Other };
    Kind kind = Missing;
    std::int64_t size = 0;
    std::int64_t links = 1;
    bool writable = true;  // the file's own permissions allow writing
    bool readable = true;  // the same for reading
    // Which file it is and its last change, to tell when a name was given
    // to another file: the inode is 0 on Windows.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    QString error;         // why it could not be looked at, when Missing

    bool sameFileAs(const FileFacts &o) const
    {
        return kind == o.kind && device == o.device && inode == o.inode && size == o.size &&
               modifiedNs == o.modifiedNs;
    }
};

// Follows symbolic links.
FileFacts facts(const QString &path);
// The file a chain of symbolic links ends at; the path itself when it is none.
QString resolvedPath(const QString &path);

// An open file; closed with the object.
class File {
public:
    enum class Mode {
        Read,          // an existing file
        ReadWrite,     // created when missing
        CreateNew,     // a new file; fails when the name is taken
        Lock           // as ReadWrite, refused unwritten when it is a link, has
                       // a second name or is no regular file (a lock file)
    };
    File(const QString &path, Mode mode);
    File(File &&other) noexcept;
    File &operator=(File &&other) noexcept;
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File();

    const QString &path() const { return m_path; }
    // Up to `size` bytes from the current position; 0 at the end.
    std::int64_t read(char *buffer, std::int64_t size);
    // Writes at the end of the file.
    void append(const QByteArray &bytes);
    void sync();
    void truncate(std::int64_t size);
    std::int64_t size() const;
    // Gives the file the access bits (and, where allowed, the owner) of `model`.
    void copyAccessFrom(const QString &model);
    // An exclusive lock held until the file is closed; false when another
    // process holds it. Never waits.
    bool tryLock();
    // Whether this open file is still the one at its path (device and
    // inode; on Windows volume and file index).
    bool isAtPath() const;
    // Removes the file and closes it, in the order that never removes a file
    // another process has opened since (used for lock files).
    void removeAndClose() noexcept;
    // Removes the file from its path, a failure reported as remove() does.
    // Where an open file cannot be removed it is closed first; elsewhere it
    // stays open.
    void removeFromPath();

private:
    void close() noexcept;
    QString m_path;
    std::intptr_t m_handle = -1;
};

// Renames `from` over `to` in one step: `to` is either the old or the new file.
void replace(const QString &from, const QString &to);
// Makes a rename or creation in `folder` durable (a no-op where the system
// does that with the rename).
void syncFolder(const QString &folder);
// Removes a file; a missing one is no error.
void remove(const QString &path);
// A name beside `path` that no other file has had in this process.
QString uniqueSibling(const QString &path, const QString &suffix);
// A new file written beside `path` by `write` (which syncs what it wrote),
// closed, renamed over `path` and the folder synced; when any step fails the
// new file is removed and `path` is as it was.
void replaceWithNew(const QString &path, const std::function<void(File &)> &write);
// A file that must not replace any: written by `write` (which syncs what it
// wrote) under a temporary name, closed, and renamed to `stem`, or to
// "stem-2", "stem-3" … when a file has that name, never over one, even in a
// race; the folder synced. Returns the name it took. When any step fails the
// new file is removed and no name is taken.
QString writeNew(const QString &stem, const std::function<void(File &)> &write);
// The same under the name `path` alone: false, and no file made, when a
// file has that name.
bool writeWhereFree(const QString &path, const std::function<void(File &)> &write);
// "<path>.<what>-<yyyyMMdd-HHmmss>", the local time: the stem of a file set
// beside `path`.
QString timedSibling(const QString &path, const QString &what);
std::int64_t processId();

// "The file "…" could not be <what>: <the system's message>".
QString failureText(const QString &path, const QString &what, int systemError);

} // namespace dbu::emulator::native
