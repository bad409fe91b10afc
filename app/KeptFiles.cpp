#include "KeptFiles.h"

#include "ConnectionSettings.h"
#include "InstanceLock.h"
#include "access/Providers.h"

namespace dbu {

namespace {

// The database file, when the settings choose the stand-in.
QString standInDatabase()
{
    try {
        const std::optional<SettingsKey> key = SettingsKey::openExisting();
        if (!key)
            return {};
        const std::optional<QString> provider = key->read(setting::provider);
        if (!provider || backendForProvider(*provider, false) != Backend::Emulator)
            return {};
        return key->readOrEmpty(setting::database);
    } catch (const std::exception &) {
        // Settings that cannot be read stop the run on their own.
        return {};
    }
}

} // namespace

QList<KeptFile> filesOfTheRun()
{
    QList<KeptFile> kept;
#ifndef Q_OS_WIN
    kept.append({SettingsKey::location(), QStringLiteral("the connection settings file")});
#endif
    kept.append({InstanceLock::lockPath(), QStringLiteral("the lock file of dbupdate")});
    if (const QString database = standInDatabase(); !database.isEmpty())
        kept.append({database, QStringLiteral("the database file")});
    return kept;
}

std::optional<KeptFile> sameFileAmong(const QString &path, const QList<KeptFile> &kept)
{
    const std::optional<localfiles::Facts> facts = localfiles::factsOf(path);
    return facts ? sameFileAmong(*facts, kept) : std::nullopt;
}

std::optional<KeptFile> sameFileAmong(const localfiles::Facts &file, const QList<KeptFile> &kept)
{
    for (const KeptFile &k : kept)
        if (const std::optional<localfiles::Facts> other = localfiles::factsOf(k.path); other && other->sameFileAs(file))
            return k;
    return std::nullopt;
}

} // namespace dbu
