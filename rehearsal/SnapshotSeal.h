#pragma once

#include "engine/DbError.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QStringList>

namespace dbu::rehearsal {

// A snapshot says what it is: its first line names the file a snapshot, its
// last line holds the BLAKE2b-256 of every byte before that line (RFC 7693,
// in Qt; over a snapshot of a million rows, less than half the time of
// SHA-256 in Qt's software implementation). The record of
// what it holds (its source, time, cuts and what it could not hold) lies
// just before the digest, so that a snapshot changed or cut short, its
// record with it, is refused rather than trusted. The digest guards against
// accidents and careless edits, not against someone who rewrites it too.
extern const QByteArray snapshotHeader;
// How each line of that record, and the digest's, begins.
inline constexpr char snapshotRecordPrefix[] = "-- rehearsal ";

// The digest of a snapshot as it is written, piece by piece.
class SnapshotDigest {
public:
    void add(const QByteArray &bytes) { m_hash.addData(bytes); }
    // The closing line, for the bytes added so far.
    QByteArray line() const;

private:
    QCryptographicHash m_hash{QCryptographicHash::Blake2b_256};
};

// A file that was a snapshot but is not whole or not as it was written.
class RefusedSnapshot : public DbError {
public:
    using DbError::DbError;
};

// Reads the snapshot at `path` in one pass and returns the lines of its
// record (without their "-- rehearsal " prefix), once its header and digest
// have been checked. Throws DbError for a file that is no snapshot,
// RefusedSnapshot for one changed, cut short or taken without a digest; the
// messages call it `shownAs` (a copy's original), else `path`.
QStringList checkedRecord(const QString &path, const QString &shownAs = {});

} // namespace dbu::rehearsal
