#pragma once

#include "emulator/storage/NativeFile.h"
#include "emulator/values/Decimal.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace dbu::emulator {

struct SequencePosition {
    QString name;
    Decimal next = Decimal::fromInt(1);
    std::optional<Decimal> current;
};

// One change: a statement that changed the database (or the session's
// settings, which later statements depend on), with what it took from the
// clock and the sequences; or, without a statement, the positions of
// sequences that moved without one (a failed statement's trigger, a query's
// NEXTVAL); or a checkpoint's mark, which changes nothing.
struct RedoRecord {
    QString statement;
    std::optional<std::int64_t> date;
    std::vector<Decimal> numbers;
    std::vector<SequencePosition> sequences;
    // A checkpoint's mark: every record before it is in the dump of this
    // digest, written from them.
    QByteArray checkpoint;
};

// The redo log "<dump>.redo", in UTF-8 text:
//
//   what      bytes                                         meaning
//   header    "-- redo log of the embedded stand-in; it     the dump D the records extend,
//              extends the dump of digest D; generation G"  and this log's generation G
//              LF                                           (64 random bits, in hex)
//   frame     "R " length " " G " " check LF                check: 16 hex digits of the MD5
//   payload   length bytes, then LF                         of "length G" LF payload
//
// A payload's lines: "date N", "numbers N…", "sequence NEXT CURRENT|- NAME",
// and last "exec STATEMENT" (which may hold line breaks); or alone
// "checkpoint D2", the mark a checkpoint appends before its dump D2 takes
// the old one's place.
//
// Each log is written whole as a new file renamed into place, and G is new
// for each, so no byte of an earlier log is ever read as a record of this
// one. Reading a frame that does not check, the reader names the case:
//   torn tail        no valid frame of generation G after it: a record
//                    whose append never completed; dropped. When its frame
//                    is complete by its length but does not check, it may
//                    as well be a durable record damaged since: the log is
//                    first copied beside, byte for byte (Storage).
//   damaged record   a valid frame of generation G follows: a record that
//                    was durable is lost; the log is refused.
//   foreign log      (Storage) D is not the dump's digest, nor named by a
//                    last checkpoint mark: the log is refused, never removed;
//                    one without records holds nothing and is replaced.
// A log of the earlier format (a header without "; generation", frames
// "R length check" checking the payload alone) is read the same way.
class RedoLog {
public:
    struct Damage {
        int record = 0;        // the number the damaged record would have
        std::int64_t offset = 0;
        QString what;
    };
    struct Contents {
        QByteArray base;        // digest of the dump the records extend
        QByteArray generation;  // empty for a log of the earlier format
        std::vector<RedoRecord> records;
        std::vector<int> numbers;  // each record's number in the log
        std::optional<Damage> damage;  // the first damaged record
        std::optional<std::int64_t> tornTailAt;  // offset of a dropped tail
        // The tail's first frame when it is complete by its length and
        // fails its check.
        std::optional<Damage> unchecked;
        std::int64_t size = 0;
    };

    // Reads a log without changing it, up to `limit` bytes when that is not
    // negative; nullopt when there is none. Throws DbError when its first
    // line is not a redo log's header.
    static std::optional<Contents> scan(const QString &path, std::int64_t limit = -1);
    // The same, and throws DbError naming the valid records and the files
    // to keep when a record is damaged.
    static std::optional<Contents> read(const QString &path, const QString &dumpPath, std::int64_t limit = -1);

    // Copies the log at `path`, byte for byte, to a new file
    // "<path>.unchecked-<time>" (with a number when that name is taken,
    // never over a file); returns its name.
    static QString keepCopy(const QString &path);
    // What is said of a last record that did not check: which, where, why.
    static QString uncheckedText(const QString &path, const Damage &unchecked);

    // Starts an empty log extending the dump of digest `base`: written
    // beside, synced, and renamed over `path`.
    RedoLog(const QString &path, const QByteArray &base);
    // The same only where no file has the name `path`: nullopt, and no
    // file made, when one has.
    static std::optional<RedoLog> startWhereFree(const QString &path, const QByteArray &base);
    // Goes on with the log `contents` were read from (without damage),
    // its torn tail cut off first.
    RedoLog(const QString &path, const Contents &contents);

    // Appends a record and syncs it: durable when this returns. On failure
    // the log is cut back to its last record; where even that fails,
    // broken() is true until a later append manages it.
    void append(const RedoRecord &record);
    bool broken() const { return m_broken; }
    // The bytes of the records made durable; a failed append may have left
    // more in the file.
    std::int64_t size() const { return m_size; }
    bool empty() const { return m_records == 0; }
    const QString &path() const { return m_file.path(); }
    // Whether the file at its path is still this log: not moved away,
    // removed or replaced by another file.
    bool isAtPath() const { return m_file.isAtPath(); }
    // Removes the log (after a checkpoint made it redundant) when the file
    // at its path is still this log; false, and the path left alone, when
    // another file has taken its name.
    bool remove();

private:
    RedoLog(QByteArray generation, native::File file);
    void repair();

    QByteArray m_generation;
    native::File m_file;
    std::int64_t m_size = 0;
    std::int64_t m_records = 0;
    bool m_broken = false;
};

} // namespace dbu::emulator
