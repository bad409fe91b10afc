#include "emulator/storage/Checkpoint.h"

#include "emulator/storage/DumpWriter.h"
#include "emulator/storage/NativeFile.h"
#include "engine/DbError.h"

#include <QFileInfo>

namespace dbu::emulator {

QByteArray writeCheckpoint(const Database &db, const QString &path,
                           const std::function<void(const QByteArray &digest)> &beforeReplace, bool keepAccess)
{
    const QString temporary = native::uniqueSibling(path, QStringLiteral(".tmp"));
    DumpDigest digest;
    try {
        native::File file(temporary, native::File::Mode::CreateNew);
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
        if (beforeReplace)
            beforeReplace(digest.result());
    } catch (const DbError &) {
        try {
            native::remove(temporary);
        } catch (const DbError &) {
        }
        throw;
    }
    try {
        native::replace(temporary, path);
    } catch (const DbError &) {
        try {
            native::remove(temporary);
        } catch (const DbError &) {
        }
        throw;
    }
    native::syncFolder(QFileInfo(path).absolutePath());
    return digest.result();
}

} // namespace dbu::emulator
