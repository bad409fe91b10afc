#include "ConnectionSettings.h"

#include "ErrorReport.h"
#include "PlainIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace dbu {

namespace {

#ifndef Q_OS_WIN
bool readPlainIniFile(QIODevice &device, QSettings::SettingsMap &values)
{
    PlainIniText read = readPlainIni(device.readAll());
    values = std::move(read.values);
    return read.problem.isEmpty();
}

// QSettings writes its merge of what it read even from a file it read only
// in part (and from its cache of the file), which would lose the rest: the
// file as it stands is read once more, and a file not understood in full is
// left as it is (the new text goes to a temporary file, dropped on refusal).
bool writePlainIniFile(QIODevice &device, const QSettings::SettingsMap &values)
{
    const auto *target = qobject_cast<QFileDevice *>(&device);
    if (!target)
        return false;
    QFile current(target->fileName());
    if (current.exists() &&
        (!current.open(QIODevice::ReadOnly) || !readPlainIni(current.readAll()).problem.isEmpty()))
        return false;
    const QByteArray text = writePlainIni(values);
    return device.write(text) == text.size();
}
#endif

std::unique_ptr<QSettings> nativeSettings()
{
    auto settings = std::make_unique<QSettings>(settingsFormat(), QSettings::UserScope, QStringLiteral("Korvant"),
                                                QStringLiteral("Tessoria"));
    // The current user's key only: never values of an organisation-wide or
    // system-wide copy, which would then be written into the user's key.
    settings->setFallbacksEnabled(false);
    return settings;
}

#ifndef Q_OS_WIN
constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

// The file exists before QSettings writes it, with owner-only access, so the
// password is never readable by others, not even for a moment.
bool prepareFile(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.exists())
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
    // A folder or a device in its place is left as it is.
    const QFileInfo info(path);
    return info.isFile() && info.isWritable() && file.setPermissions(ownerOnly);
}
#endif

#ifdef Q_OS_WIN
// The type the registry holds a value of the key in; empty when the value
// or the key is not there. Qt reads REG_BINARY as text, so the type is
// asked of the registry itself.
std::optional<DWORD> registryType(const QString &name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korvant\\Tessoria", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = REG_NONE;
    const LSTATUS status =
        RegQueryValueExW(key, reinterpret_cast<const wchar_t *>(name.utf16()), nullptr, &type, nullptr, nullptr);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return type;
}

QString registryTypeName(DWORD type)
{
    switch (type) {
    case REG_NONE:
        return QStringLiteral("REG_NONE");
    case REG_BINARY:
        return QStringLiteral("REG_BINARY");
    case REG_DWORD:
        return QStringLiteral("REG_DWORD");
    case REG_DWORD_BIG_ENDIAN:
        return QStringLiteral("REG_DWORD_BIG_ENDIAN");
    case REG_LINK:
        return QStringLiteral("REG_LINK");
    case REG_MULTI_SZ:
        return QStringLiteral("REG_MULTI_SZ");
    case REG_QWORD:
        return QStringLiteral("REG_QWORD");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}

// Every value the tool reads.
const QStringList valueNames{setting::provider, setting::password, setting::user, setting::database,
                             setting::rememberFlag};
#endif

} // namespace

QSettings::Format settingsFormat()
{
#ifdef Q_OS_WIN
    return QSettings::NativeFormat;
#else
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readPlainIniFile, writePlainIniFile);
    return format;
#endif
}

SettingsKey::SettingsKey(bool writable) : m_settings(nativeSettings()), m_writable(writable) {}
SettingsKey::SettingsKey(SettingsKey &&) noexcept = default;
SettingsKey &SettingsKey::operator=(SettingsKey &&) noexcept = default;
SettingsKey::~SettingsKey() = default;

QString SettingsKey::location()
{
#ifdef Q_OS_WIN
    // As the registry's own tools name it (Qt's name begins with a backslash).
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\Korvant\\Tessoria");
#else
    return nativeSettings()->fileName();
#endif
}

QString SettingsKey::place()
{
#ifdef Q_OS_WIN
    return QStringLiteral("the registry key ") + location();
#else
    return QStringLiteral("the file ") + location();
#endif
}

std::optional<SettingsKey> SettingsKey::openExisting()
{
#ifdef Q_OS_WIN
    const QSettings parent(QStringLiteral("HKEY_CURRENT_USER\\Software\\Korvant"), QSettings::NativeFormat);
    if (!parent.childGroups().contains(QStringLiteral("Tessoria"), Qt::CaseInsensitive))
        return std::nullopt;
#else
    const QFileInfo file(location());
    if (!file.isFile() || !file.isReadable())
        return std::nullopt;
    // From the file itself: QSettings keeps what it read of a file, so its
    // status may come from an earlier read.
    if (const QString reason = unreadableSettingsReason(); !reason.isEmpty())
        throw ShellError(reason);
#endif
    SettingsKey key(false);
    if (key.m_settings->status() == QSettings::AccessError)
        return std::nullopt;
    if (key.m_settings->status() == QSettings::FormatError)
        throw ShellError(QStringLiteral("The connection settings in %1 cannot be read in full").arg(location()));
    return key;
}

std::optional<SettingsKey> SettingsKey::openOrCreate()
{
    // Settings read only in part are never written: what was not understood
    // would be lost, and on Windows what was loaded after it would be
    // written back empty.
    if (unreadableSettings())
        return std::nullopt;
#ifndef Q_OS_WIN
    if (!prepareFile(location()))
        return std::nullopt;
#endif
    SettingsKey key(true);
    if (key.m_settings->status() != QSettings::NoError || !key.m_settings->isWritable())
        return std::nullopt;
    return key;
}

std::optional<QString> SettingsKey::read(const QString &name) const
{
    if (!m_settings->contains(name))
        return std::nullopt;
    const auto notAString = [&name](const QString &type) {
        return ShellError(QStringLiteral("The connection setting \"%1\" in %2 is not a string value%3")
                              .arg(name, location(), type.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(type)));
    };
#ifdef Q_OS_WIN
    if (const std::optional<DWORD> type = registryType(name); type && *type != REG_SZ && *type != REG_EXPAND_SZ)
        throw notAString(registryTypeName(*type));
#endif
    const QVariant value = m_settings->value(name);
    if (value.typeId() != QMetaType::QString)
        throw notAString({});
    return value.toString();
}

QString SettingsKey::readOrEmpty(const QString &name) const
{
    return read(name).value_or(QString());
}

void SettingsKey::write(const QString &name, const QString &value)
{
    // An unchanged value is not set again, so a file in which nothing
    // changes is never rewritten (its comments and order stay).
    const QVariant stored = m_settings->value(name);
    if (m_settings->contains(name) && stored.typeId() == QMetaType::QString && stored.toString() == value)
        return;
    m_settings->setValue(name, value);
}

void SettingsKey::close()
{
    if (!m_writable || !m_settings)
        return;
    m_writable = false;
    m_settings->sync();
    const bool stored = m_settings->status() == QSettings::NoError;
#ifndef Q_OS_WIN
    QFile::setPermissions(location(), ownerOnly);
#endif
    if (!stored) {
        const QString reason = unreadableSettingsReason();
        throw ShellError(reason.isEmpty()
                             ? QStringLiteral("The connection settings could not be written to %1").arg(location())
                             : QStringLiteral("The connection settings were not written: ") + reason);
    }
}

LoadedFields loadLoginFields()
{
    LoadedFields loaded;
    try {
        std::optional<SettingsKey> key = SettingsKey::openExisting();
        if (!key)
            return loaded;
        LoginFields &f = loaded.fields;
        if (auto v = key->read(setting::password))
            f.password = *v;
        if (auto v = key->read(setting::user))
            f.user = *v;
        if (auto v = key->read(setting::database))
            f.database = *v;
        f.remember = key->readOrEmpty(setting::rememberFlag) == QLatin1String("1");
    } catch (...) {
        loaded.error = std::current_exception();
    }
    return loaded;
}

void saveLoginFields(const LoginFields &fields)
{
    std::optional<SettingsKey> key = SettingsKey::openOrCreate();
    if (!key)
        return;
    key->write(setting::password, fields.remember ? fields.password : QString());
    key->write(setting::rememberFlag, fields.remember ? QStringLiteral("1") : QStringLiteral("0"));
    key->write(setting::user, fields.user);
    key->write(setting::database, fields.database);
    key->close();
}

QString missingSettingsReason(bool existed)
{
    return QStringLiteral("No connection settings: %1 was looked for and %2, so there was no data source, user or "
                          "password to connect with")
        .arg(SettingsKey::place(),
             existed ? QStringLiteral("holds none of %1, %2, %3, %4 or %5")
                           .arg(setting::provider, setting::user, setting::password, setting::database,
                                setting::rememberFlag)
                     : QStringLiteral("does not exist"));
}

std::optional<UnreadableSettings> unreadableSettings()
{
#ifdef Q_OS_WIN
    // Each value as the load reads it: the first that cannot be read is the
    // reason.
    const std::optional<SettingsKey> key = SettingsKey::openExisting();
    if (!key)
        return std::nullopt;
    for (const QString &name : valueNames) {
        try {
            key->read(name);
        } catch (const ShellError &e) {
            return UnreadableSettings{
                e.message() + QStringLiteral(". The key is left as it is: correct the value, then run dbupdate again"),
                QStringLiteral("Настройки подключения не удалось прочитать: значение «%1» в разделе реестра %2 — не "
                               "строка. Раздел оставлен без изменений: исправьте значение и запустите обновление "
                               "снова.")
                    .arg(name, SettingsKey::location())};
        }
    }
    return std::nullopt;
#else
    const auto unreadable = [](const QString &reason) {
        return UnreadableSettings{reason, QStringLiteral("Настройки подключения не удалось прочитать полностью. Файл "
                                                         "оставлен без изменений: исправьте его и запустите "
                                                         "обновление снова.")};
    };
    QFile file(SettingsKey::location());
    const QFileInfo info(file);
    if (info.isDir())
        return unreadable(
            QStringLiteral("The connection settings %1 cannot be read: it is a folder, not a file").arg(file.fileName()));
    if (!info.exists())
        return std::nullopt;
    // A pipe or a device would block or never end.
    if (!info.isFile())
        return unreadable(
            QStringLiteral("The connection settings %1 cannot be read: it is not a regular file").arg(file.fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(QStringLiteral("The connection settings in %1 cannot be read: %2")
                              .arg(file.fileName(), file.errorString()));
    const PlainIniText read = readPlainIni(file.readAll());
    if (read.problem.isEmpty())
        return std::nullopt;
    return unreadable(QStringLiteral("The connection settings in %1 cannot be read in full: %2. The file is left as "
                                     "it is: correct it, then run dbupdate again")
                          .arg(file.fileName(), read.problem));
#endif
}

QString unreadableSettingsReason()
{
    const std::optional<UnreadableSettings> unreadable = unreadableSettings();
    return unreadable ? unreadable->reason : QString();
}

} // namespace dbu
