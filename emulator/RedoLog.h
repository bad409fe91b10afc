#pragma once

#include "NativeFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace dbu::emulator {

struct SequencePosition {
    QString name;
    std::int64_t next = 1;
    std::optional<std::int64_t> current;
};

// One change: a statement that changed the database (or the session's
// settings, which later statements depend on), with what it took from the
// clock and the sequences; or, without a statement, the positions of
// sequences that moved without one (a failed statement's trigger, a query's
// NEXTVAL).
struct RedoRecord {
    QString statement;
    std::optional<std::int64_t> date;
    std::vector<std::int64_t> numbers;
    std::vector<SequencePosition> sequences;
};

// The redo log "<dump>.redo": a header naming the digest of the dump it
// extends, then records, each framed by its length and checksum so that a
// record cut off by a crash is told from a damaged one.
class RedoLog {
public:
    struct Contents {
        QByteArray base;  // digest of the dump the records extend
        std::vector<RedoRecord> records;
        bool tornTail = false;  // a last record cut off, dropped
    };

    // Reads a log without changing it, up to `limit` bytes when that is not
    // negative; nullopt when there is none. Throws DbError for a damaged
    // header or a damaged record before the last.
    static std::optional<Contents> read(const QString &path, std::int64_t limit = -1);

    // Starts an empty log extending the dump of digest `base`, synced.
    RedoLog(const QString &path, const QByteArray &base);

    // Appends a record and syncs it: durable when this returns. On failure
    // the log is cut back to its last record; where even that fails,
    // broken() is true until a later append manages it.
    void append(const RedoRecord &record);
    bool broken() const { return m_broken; }
    // The bytes of the records made durable; a failed append may have left
    // more in the file.
    std::int64_t size() const { return m_size; }
    bool empty() const { return m_records == 0; }
    // Removes the log (after a checkpoint made it redundant).
    void remove();

private:
    void repair();

    native::File m_file;
    std::int64_t m_size = 0;
    std::int64_t m_records = 0;
    bool m_broken = false;
};

} // namespace dbu::emulator
