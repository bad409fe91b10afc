// A snapshot knows itself: its first line says what it is and its last line
// holds the digest of all before it, so a file changed or cut short is refused.

#include "SnapshotSeal.h"

#include <QFile>

namespace dbu::rehearsal {

const QByteArray snapshotHeader = "-- dbupdate snapshot for a rehearsal, format 1\n";

namespace {

const QByteArray recordPrefix = snapshotRecordPrefix;
// Must stay below recordPrefix, since globals of one file are initialised in order. It starts with
// that prefix too, so a digest line has to be tested for before record lines.
const QByteArray digestPrefix = recordPrefix + "digest: blake2b-256 ";
// How snapshots began before they carried a digest.
const QByteArray unsealedHeader = "-- Snapshot of the schema ";

} // namespace

QByteArray SnapshotDigest::line() const
{
    return digestPrefix + m_hash.result().toHex() + '\n';
}

QStringList checkedRecord(const QString &path, const QString &shownAs)
{
    const QString name = shownAs.isEmpty() ? path : shownAs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("The snapshot \"%1\" cannot be read: %2").arg(name, file.errorString()));
    const QByteArray first = file.readLine();
    if (first.startsWith(unsealedHeader))
        throw RefusedSnapshot(QStringLiteral("The snapshot \"%1\" was taken by an earlier dbupdate and carries no "
                                             "digest, so it cannot be checked")
                                  .arg(name));
    // The newline is part of the comparison. An empty file gives an empty first line and ends
    // here.
    if (first != snapshotHeader)
        throw DbError(QStringLiteral("The file \"%1\" is not a snapshot for a rehearsal").arg(name));

    SnapshotDigest digest;
    digest.add(first);
    QStringList record;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith(digestPrefix)) {
            // Compared before the line itself is added, because the digest covers only what comes
            // before it.
            if (line != digest.line())
                throw RefusedSnapshot(QStringLiteral("The snapshot \"%1\" was changed after it was taken: its "
                                                     "content does not match its digest")
                                          .arg(name));
            // Bytes after the digest line are not covered by it, so none may follow.
            if (!file.atEnd())
                throw RefusedSnapshot(
                    QStringLiteral("The snapshot \"%1\" was changed after it was taken: it goes on after its digest")
                        .arg(name));
            return record;
        }
        // Lines R1, INSERT, R2, R3, digest return R2 and R3: the INSERT clears R1.
        digest.add(line);
        // The record is the run of lines just before the digest: a line of a
        // row's text that looks like one (a literal may span lines) is not.
        if (line.startsWith(recordPrefix))
            record << QString::fromUtf8(line.mid(recordPrefix.size())).chopped(line.endsWith('\n') ? 1 : 0);
        else
            record.clear();
    }
    // A failed read can also end the loop, so it is ruled out before the file is called cut short.
    if (file.error() != QFileDevice::NoError)
        throw DbError(QStringLiteral("The snapshot \"%1\" cannot be read: %2").arg(name, file.errorString()));
    throw RefusedSnapshot(
        QStringLiteral("The snapshot \"%1\" is cut short: it ends before its digest, so what it holds is unknown")
            .arg(name));
}

} // namespace dbu::rehearsal
