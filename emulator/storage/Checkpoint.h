#pragma once

#include "emulator/catalog/Catalog.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <functional>

namespace dbu::emulator {

// Writes the dump of `db` as the new checkpoint of the file at `path` (the
// file itself, symbolic links already followed): a uniquely named file
// beside it, synced, given the old file's access rights and owner (when
// `keepAccess`; else readable by its owner only), handed to `beforeReplace`
// with its digest, renamed over it in one step, the folder synced. Returns
// the digest of the bytes written. On failure throws DbError with the
// system's message; the file is then as it was.
QByteArray writeCheckpoint(const Database &db, const QString &path,
                           const std::function<void(const QByteArray &digest)> &beforeReplace, bool keepAccess);
// The same as a new file, readable by its owner only, that replaces none:
// named `stem`, or "stem-2" … when that is taken; `name` gets the name it took.
QByteArray writeNewCheckpoint(const Database &db, const QString &stem,
                              const std::function<void(const QByteArray &digest)> &beforePlace, QString &name);

// The digest that names a dump in its redo log.
class DumpDigest {
public:
    void add(QByteArrayView bytes) { m_hash.addData(bytes); }
    QByteArray result() const { return m_hash.result().toHex(); }

private:
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

} // namespace dbu::emulator
