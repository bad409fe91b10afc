#pragma once

#include "emulator/catalog/Catalog.h"
#include "emulator/storage/DatabaseLock.h"
#include "emulator/storage/RedoLog.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace dbu::emulator {

// The files of one database while a session has it: the dump, which is the
// last checkpoint; the redo log "<dump>.redo" of the changes since; the lock.
// A change is durable once commit() returns; a checkpoint folds the log into
// a new dump at the session's end, and sooner when the log outgrows the dump.
// A log is removed only once its records are in the dump: one that belongs to
// another dump is refused, never replayed or removed. A dump replaced or
// removed under the session is never overwritten: the session's checkpoints
// then go beside it, to "<dump>.session-<time>" (a number added when a file
// has that name), and its log stays. Likewise the log: the session removes or
// replaces "<dump>.redo" only while it is the file the session wrote (its
// device and inode); one planted or copied there is left as it is.
class Storage {
public:
    // The largest dump the stand-in opens: about a third of the memory of a
    // small machine, as the database takes up to three times its dump.
    static constexpr std::int64_t maxDumpBytes = std::int64_t{4} << 30;

    // Refuses, creating no file, a path that is missing, not a regular file,
    // larger than maxDumpBytes, unreadable, read-only or hard-linked; then
    // takes the lock (ORA-00054 naming the process that has it).
    // `user` is the session's, written into the lock for a run that waits.
    explicit Storage(const QString &path, const QString &user = {});
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;
    // Removes a log that holds no change; the lock goes with the object.
    ~Storage();

    // The database as committed: the dump with the log's changes replayed,
    // then made the new checkpoint. Throws DbError, changing no file, for a
    // damaged log or one of another dump. A last record that does not check
    // is left out once the log is copied beside (see note()).
    Database open();
    // The same without a checkpoint and with this session's settings, for
    // taking back a change that could not be made durable.
    Database reload();

    // Makes one statement's change durable; `setting`: an ALTER SESSION,
    // which later statements of the session depend on. Throws DbError with
    // the system's message when it cannot; the change is then not stored.
    void commit(const RedoRecord &record, const Database &db, bool setting = false);
    // Logs the sequences that moved without a logged statement.
    void logSequenceMoves(const Database &db);
    // At the session's end: the last checkpoint when the log holds changes,
    // then the log removed. A failure there loses nothing: the log stays and
    // is replayed at the next open; it throws DbError saying so, as it does
    // when the dump was replaced or removed under the session.
    void finish(const Database &db);
    // finish() where nobody can be told but stderr.
    void close(const Database &db) noexcept;

    const QString &path() const { return m_shown; }
    // What the open found and had to say beyond a failure (a last log record
    // that did not check, and where its copy is); empty when nothing.
    const QString &note() const { return m_note; }

private:
    void checkpoint(const Database &db);
    void removeStrayCheckpoints();
    void keepUncheckedLog(const QString &logPath, const RedoLog::Damage &unchecked);
    void startLog(const Database &db);
    // After a checkpoint of the dump itself.
    void startNextLog(const Database &db);
    // The session's state into the log, and the size that asks for the next
    // checkpoint: the log's size now plus that of `dump`, at least 1 MiB.
    void carryOn(const Database &db, std::int64_t logSize, const QString &dump);
    void appendSessionState();
    std::vector<SequencePosition> positions(const Database &db) const;

    QString m_shown;   // as the user gave it
    QString m_file;    // the file itself, symbolic links followed
    DatabaseLock m_lock;
    QByteArray m_digest;  // of the dump as last read or written
    native::FileFacts m_identity;  // of the dump as last read or written
    QString m_beside;  // where checkpoints go once the dump is not ours
    bool m_besideWritten = false;
    bool m_logReplaced = false;  // another file has the log's name
    std::optional<RedoLog> m_log;
    std::int64_t m_checkpointAt = 0;  // log size that asks for a checkpoint
    std::vector<SequencePosition> m_logged;  // sequence positions as stored
    QStringList m_settings;  // this session's ALTER SESSION statements
    QString m_note;
};

// The database as committed, for a reader that holds no session: the dump
// with the changes of its redo log replayed in memory. Changes no file and
// takes no lock; refuses what Storage refuses of a file to read.
Database readCommitted(const QString &path);

// The records of `log` that the dump of digest `digest` lacks: all when the
// log extends that dump, those after its last checkpoint mark naming the
// dump when one does, none when it holds none. Otherwise the log belongs to
// another dump: throws DbError naming both files and what to do.
std::vector<RedoRecord> pendingRecords(const RedoLog::Contents &log, const QByteArray &digest,
                                       const QString &dumpPath, const QString &logPath);

// Runs the records of a redo log on the database of its dump. Throws
// DbError when a record does not fit the database.
void replay(Database &db, const std::vector<RedoRecord> &records, const QString &logPath);

} // namespace dbu::emulator
