#include "Login.h"

#include "Dialogs.h"
#include "ErrorReport.h"
#include "LoginFailure.h"
#include "engine/ConnectionString.h"
#include "engine/Progress.h"

namespace dbu {

namespace {

const QString defaultProvider = QStringLiteral("MSDAORA.1");

// True when the value was there.
bool takeIfPresent(const SettingsKey &key, const QString &name, QString &into)
{
    std::optional<QString> value = key.read(name);
    if (value)
        into = *value;
    return value.has_value();
}

struct DialogAnswer {
    bool ok = false;
    LoginFields fields;
};

// One login dialog, filled from the settings as they stand; a value that is
// not a string stops the filling there and is reported.
DialogAnswer askInDialog(Dialogs &dialogs)
{
    LoadedFields loaded = loadLoginFields();
    if (loaded.error)
        showErrorReport(dialogs, loaded.error);
    DialogAnswer answer{false, loaded.fields};
    answer.ok = dialogs.askLogin(answer.fields);
    return answer;
}

} // namespace

void writeBack(Dialogs &dialogs, const LoginFields &fields)
{
    try {
        saveLoginFields(fields);
    } catch (...) {
        showErrorReport(dialogs, std::current_exception());
    }
}

QString trimControlAndBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] <= QChar(0x20))
        ++begin;
    while (end > begin && text[end - 1] <= QChar(0x20))
        --end;
    return text.mid(begin, end - begin);
}

LoginOutcome Login(Dialogs &dialogs, const SessionOpener &openSession, const LoginNotes &notes)
{
    const auto note = [&](const QString &text) {
        if (notes)
            notes(text);
    };
    // The working values carry over from one pass to the next.
    QString provider;
    QString password;
    QString user;
    QString dataSource;
    QString keyFlag;

    for (;;) {
        provider = defaultProvider;
        QString settingsProblem;
        // Set when there were no settings at all: what was looked for.
        QString settingsMissing;
        if (std::optional<SettingsKey> key = SettingsKey::openExisting()) {
            // Each value is taken; none there is as no settings.
            bool found = takeIfPresent(*key, setting::provider, provider);
            found = takeIfPresent(*key, setting::password, password) || found;
            found = takeIfPresent(*key, setting::user, user) || found;
            found = takeIfPresent(*key, setting::database, dataSource) || found;
            found = takeIfPresent(*key, setting::rememberFlag, keyFlag) || found;
            if (!found)
                settingsMissing = missingSettingsReason(true);
        } else {
            settingsProblem = unreadableSettingsReason();
            if (!settingsProblem.isEmpty())
                note(settingsProblem);
            else
                settingsMissing = missingSettingsReason(false);
        }

        if (keyFlag == QLatin1String("0")) {
            const DialogAnswer answer = askInDialog(dialogs);
            writeBack(dialogs, answer.fields);
            if (!answer.ok)
                return {nullptr, user, provider, dataSource, std::nullopt};
            password = answer.fields.password;
            user = answer.fields.user;
            dataSource = answer.fields.database;
        }

        QString failure;
        LoginFailure cause = LoginFailure::Unknown;
        try {
            auto session =
                openSession(buildConnectionString(provider, trimControlAndBlanks(password), user, dataSource));
            if (session)
                return {std::move(session), user, provider, dataSource, std::nullopt};
            failure = QStringLiteral("no session was opened");
        } catch (const WorkCancelled &) {
            // "Отмена" while the database file was being read: as a cancelled login.
            note(QStringLiteral("opening the database cancelled"));
            return {nullptr, user, provider, dataSource, std::nullopt};
        } catch (...) {
            failure = errorText(std::current_exception());
            cause = failureOf(std::current_exception());
        }
        // With nothing to try, what the driver said of empty values tells
        // nothing: where the settings were looked for does.
        if (!settingsMissing.isEmpty()) {
            failure = settingsMissing;
            cause = LoginFailure::SettingsMissing;
        }
        note(QStringLiteral("connection failed: ") + failure);

        // The box keeps its fixed text unless the cause is known (the file,
        // the driver, the settings); the message itself is behind "Show
        // Details…".
        if (keyFlag == QLatin1String("1"))
            dialogs.messageBox(Dialogs::Icon::Stop, QStringLiteral("Ошибка подключения к БД"), loginFailureText(cause),
                               settingsProblem.isEmpty() ? failure : settingsProblem + u'\n' + failure);
        const DialogAnswer retry = askInDialog(dialogs);
        if (!retry.ok)
            return {nullptr, user, provider, dataSource, retry.fields};
        // The confirmed fields reach the next pass through the settings.
        writeBack(dialogs, retry.fields);
    }
}

} // namespace dbu
