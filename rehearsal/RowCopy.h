#pragma once

// The copy of a live table's rows into a snapshot: the snapshot's file
// written in pieces with its digest, and the copier that reads each table
// with one select and keeps what the foreign keys of a cut table need.

#include "Snapshot.h"
#include "SnapshotSeal.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace dbu {
class Session;
}

namespace dbu::rehearsal {

// Writes a snapshot's text in pieces, so that millions of rows never sit in
// memory at once. Throws DbError naming the file when a write fails.
class DumpOutput {
public:
    // Copies of live rows (the operators' passwords among them): the owner's alone.
    explicit DumpOutput(const QString &path);
    void add(const QString &text);
    // Closes the file with the digest of all that was added.
    void commit();

private:
    void flush();
    [[noreturn]] void fail();
    [[noreturn]] void fail(const QString &problem);

    QSaveFile m_file;
    QByteArray m_buffer;
    SnapshotDigest m_digest;
};

// Copies the rows of one table from the live database at a time. A table cut
// at the row limit or at the memory budget keeps the keys of the rows it
// holds, so that rows of tables referring to it whose parent was left out are
// left out too (the snapshot must load with its foreign keys).
class RowCopier {
public:
    RowCopier(Session &live, const Schema &schema, std::int64_t limit, std::int64_t budget);
    ~RowCopier();

    // Reports to `sink`, with the row counts the statistics expect; the
    // whole copy of `tables` weighs each by its expected rows, up to the limit.
    void reportTo(ProgressSink sink, const QStringList &tables);
    // Writes the rows of `t` to `out`; a cut, and the columns not copied
    // whole, go into `info`.
    void copy(const TableInfo &t, DumpOutput &out, SnapshotInfo &info);

private:
    class Copy;
    std::unique_ptr<Copy> m_copy;
};

} // namespace dbu::rehearsal
