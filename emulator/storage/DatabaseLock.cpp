// One session at a time per database, through an exclusive lock on a file
// beside the dump that names its holder.

#include "emulator/storage/DatabaseLock.h"

#include "emulator/OracleErrors.h"

namespace dbu::emulator {

namespace {

std::int64_t holderOf(native::File &file)
{
    char text[32] = {};
    try {
        file.read(text, sizeof text - 1);
    } catch (const DbError &) {
        return 0;
    }
    return QByteArray(text).trimmed().toLongLong();
}

} // namespace

DatabaseLock::DatabaseLock(const QString &dumpPath, const QString &shownPath)
{
    const QString path = dumpPath + QStringLiteral(".lock");
    // A holder that ends between our open and our lock removes the file we
    // opened: then we start again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        native::File file(path, native::File::Mode::Lock);
        if (!file.tryLock())
            throw ora::databaseInUse(shownPath, holderOf(file));
        if (!file.isAtPath())
            continue;
        file.truncate(0);
        file.append(QByteArray::number(static_cast<qlonglong>(native::processId())) + '\n');
        m_file.emplace(std::move(file));
        return;
    }
    throw ora::databaseInUse(shownPath, 0);
}

DatabaseLock::~DatabaseLock()
{
    if (m_file)
        m_file->removeAndClose();
}

} // namespace dbu::emulator
