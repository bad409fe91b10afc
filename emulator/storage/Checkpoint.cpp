#include "emulator/storage/Checkpoint.h"

#include "emulator/storage/DumpWriter.h"
#include "emulator/storage/NativeFile.h"
#include "engine/DbError.h"

namespace dbu::emulator {

QByteArray writeCheckpoint(const Database &db, const QString &path,
                           const std::function<void(const QByteArray &digest)> &beforeReplace, bool keepAccess)
{
    DumpDigest digest;
    native::replaceWithNew(path, [&](native::File &file) {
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
        if (keepAccess)
            file.copyAccessFrom(path);
        file.sync();
        beforeReplace(digest.result());
    });
    return digest.result();
}

} // namespace dbu::emulator
