// A new checkpoint written as a whole file beside the dump, synced and renamed
// over it, so a crash leaves the old dump or the new one, never half of one.

#include "emulator/storage/Checkpoint.h"

#include "emulator/storage/DumpWriter.h"
#include "emulator/storage/NativeFile.h"
#include "engine/DbError.h"

namespace dbu::emulator {

namespace {

// The dump of `db` into `file`, synced, then handed to `beforePlace`.
QByteArray writeInto(native::File &file, const Database &db, const QString *accessOf,
                     const std::function<void(const QByteArray &digest)> &beforePlace)
{
    DumpDigest digest;
    QByteArray pending;
    writeDump(db, [&](const QString &piece) {
        pending += piece.toUtf8();
        if (pending.size() >= (1 << 20)) {
            digest.add(pending);
            file.append(pending);
            pending.clear();
        }
    });
    digest.add(pending);
    file.append(pending);
    if (accessOf)
        file.copyAccessFrom(*accessOf);
    file.sync();
    beforePlace(digest.result());
    return digest.result();
}

} // namespace

QByteArray writeCheckpoint(const Database &db, const QString &path,
                           const std::function<void(const QByteArray &digest)> &beforeReplace, bool keepAccess)
{
    QByteArray digest;
    native::replaceWithNew(
        path, [&](native::File &file) { digest = writeInto(file, db, keepAccess ? &path : nullptr, beforeReplace); });
    return digest;
}

QByteArray writeNewCheckpoint(const Database &db, const QString &stem,
                              const std::function<void(const QByteArray &digest)> &beforePlace, QString &name)
{
    QByteArray digest;
    name = native::writeNew(stem, [&](native::File &file) { digest = writeInto(file, db, nullptr, beforePlace); });
    return digest;
}

} // namespace dbu::emulator
