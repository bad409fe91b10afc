// One session at a time per database, through an exclusive lock on a file
// beside the dump that names its holder.

#include "emulator/storage/DatabaseLock.h"

#include "emulator/OracleErrors.h"
#include "engine/UpgradeLock.h"

#include <QDateTime>
#include <QSysInfo>

namespace dbu::emulator {

namespace {

const QString startedFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// The refusal, with what the holder wrote of itself.
DatabaseHeld heldBy(native::File &file, const QString &shownPath)
{
    char text[512] = {};
    try {
        file.read(text, sizeof text - 1);
    } catch (const DbError &) {
        text[0] = 0;
    }
    const QList<QByteArray> lines = QByteArray(text).split('\n');
    const std::int64_t process = lines.value(0).trimmed().toLongLong();
    std::optional<LockHolder> holder;
    if (const QString workstation = QString::fromUtf8(lines.value(1).trimmed()); !workstation.isEmpty())
        holder = LockHolder{workstation, QString::fromUtf8(lines.value(2).trimmed()),
                            QDateTime::fromString(QString::fromLatin1(lines.value(3).trimmed()), startedFormat)};
    return DatabaseHeld(ora::databaseInUse(shownPath, process), holder);
}

} // namespace

DatabaseLock::DatabaseLock(const QString &dumpPath, const QString &shownPath, const QString &user)
{
    const QString path = dumpPath + QStringLiteral(".lock");
    // A holder that ends between our open and our lock removes the file we
    // opened: then we start again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        native::File file(path, native::File::Mode::Lock);
        if (!file.tryLock())
            throw heldBy(file, shownPath);
        if (!file.isAtPath())
            continue;
        file.truncate(0);
        // Names on one line each: a line break in one would only cut it short.
        const auto line = [](const QString &text) { return text.simplified().toUtf8() + '\n'; };
        file.append(QByteArray::number(static_cast<qlonglong>(native::processId())) + '\n' +
                    line(QSysInfo::machineHostName()) + line(user) +
                    line(QDateTime::currentDateTime().toString(startedFormat)));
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
