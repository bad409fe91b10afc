#pragma once

#include <QSettings>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace dbu {

// The connection settings shared with the metering application: the key
// SOFTWARE\Korvant\Tessoria of the current user (on Linux the file
// $XDG_CONFIG_HOME/Korvant/Tessoria.conf). All values are strings.
namespace setting {
inline const QString provider = QStringLiteral("oracle_provider");
inline const QString password = QStringLiteral("Pass");
inline const QString user = QStringLiteral("User");
inline const QString database = QStringLiteral("DB");
inline const QString rememberFlag = QStringLiteral("Key");
} // namespace setting

// The format the settings are kept in: the registry on Windows, elsewhere a
// file in INI layout whose values are all plain strings (see PlainIni.h).
QSettings::Format settingsFormat();

class SettingsKey {
public:
    // For reading; never creates the key. Empty when the key is missing or
    // cannot be opened; throws ShellError when the file cannot be read in full.
    static std::optional<SettingsKey> openExisting();
    // For writing; creates the key when missing. Empty when that fails, or
    // when the file is there but cannot be read in full (it is left as it is).
    static std::optional<SettingsKey> openOrCreate();

    SettingsKey(SettingsKey &&) noexcept;
    SettingsKey &operator=(SettingsKey &&) noexcept;
    ~SettingsKey();

    // The value, or empty when it does not exist. Throws ShellError when it
    // exists with a type other than a string (in the registry: other than
    // REG_SZ and REG_EXPAND_SZ, whose text is taken as it stands).
    std::optional<QString> read(const QString &name) const;
    // A missing value reads as the empty string.
    QString readOrEmpty(const QString &name) const;
    void write(const QString &name, const QString &value);
    // Flushes what was written (owner-only access on Linux, since it holds the
    // password). Throws ShellError when the settings could not be stored.
    void close();

    // Where the settings live, for messages.
    static QString location();
    // The same as a phrase: "the file …" or "the registry key …".
    static QString place();

private:
    explicit SettingsKey(bool writable);

    std::unique_ptr<QSettings> m_settings;
    bool m_writable = false;
};

// The login dialog's fields as the settings hold them.
struct LoginFields {
    QString database;
    QString user;
    QString password;
    bool remember = false;

    bool operator==(const LoginFields &) const = default;
};

struct LoadedFields {
    LoginFields fields;
    // Set when the load stopped at a value that is not a string (the fields
    // hold what was loaded up to it) or at a file that cannot be read in full.
    std::exception_ptr error;
};

// The load of a login dialog: Pass, User and DB in this order, each only when
// it exists, then Key (a missing value reads as the empty string). Empty
// fields when the settings do not exist or cannot be opened.
LoadedFields loadLoginFields();

// The write-back of a login dialog: Pass (the password when it is
// remembered, else empty), Key ("1" or "0"), User, DB. Creates the settings
// when missing; writes nothing when they cannot be opened or created.
// Throws ShellError when they could not be stored.
void saveLoginFields(const LoginFields &fields);

// Why a login had nothing to try: the settings do not exist (existed:
// false) or hold none of their values; names the file or key looked for.
QString missingSettingsReason(bool existed);

// Settings that exist but cannot be read in full: a folder in the file's
// place, the operating system's reason, a line that is not UTF-8 or not a
// setting; in the registry, a value of the tool's that is not a string
// (REG_DWORD, REG_BINARY, …). Settings that cannot be read in full are
// never written.
struct UnreadableSettings {
    QString reason; // for stderr and the run record, naming the file or key
    QString shown;  // for the box, in Russian
};
std::optional<UnreadableSettings> unreadableSettings();
// The reason alone; empty when the settings can be read or do not exist.
QString unreadableSettingsReason();

} // namespace dbu
