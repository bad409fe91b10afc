/*
 * Drives Login with scripted dialogs and a fake server, and checks what was shown, sent and
 * stored. Each test prepares its stored settings, queues its dialog answers, then calls Login with
 * the server's opener, which records the connection strings it gets. An answer is a function that
 * may edit the dialog's fields and returns true for OK or false for Cancel. The settings object is
 * renewed before every test and data row, so a test that stores nothing starts from empty
 * settings.
 */
#include "ShellTestSupport.h"

#include "app/ErrorReport.h"
#include "app/Login.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <optional>

using namespace dbu;
using namespace dbu::test;

namespace {

// Marks a setting that a data row leaves unwritten. An empty string couldn't say this, because it
// would be stored as a value.
const QString absent = QStringLiteral("<absent>");

// Scripted answers to the dialogs, in the order they appear.
ScriptedDialogs::Answer answerFor(const QString &word)
{
    if (word == "keep")
        return [](LoginFields &) { return true; };
    if (word == "cancel")
        return [](LoginFields &) { return false; };
    if (word == "fix")
        return [](LoginFields &d) {
            fillDialog(d, "orcl", "scott", "tiger", true);
            return true;
        };
    if (word == "fixForget")
        return [](LoginFields &d) {
            fillDialog(d, "orcl", "scott", "tiger", false);
            return true;
        };
    if (word == "typeWrong")
        return [](LoginFields &d) {
            fillDialog(d, "orcl", "scott", "bad", false);
            return true;
        };
    // The password alone, into a dialog that must come pre-filled.
    if (word == "typePassword")
        return [](LoginFields &d) {
            // Returning false counts as Cancel, so a dialog that comes up with other contents
            // fails the row through its "connected" column.
            if (d.user != "scott" || d.database != "orcl" || !d.password.isEmpty())
                return false;
            d.password = "tiger";
            return true;
        };
    // Aborts the whole run, so a misspelt word in the table can't pass for some other answer.
    qFatal("unknown answer %s", qPrintable(word));
}

} // namespace

class LoginTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;

private slots:
    void initTestCase() { isolateConfigHome(); }
    // QTest calls this before every data row too; emplace destroys the previous object before it
    // builds the next.
    void init() { settings.emplace(); }

    // The table covers the three behaviours of Key: 1 tries the stored values and reports a
    // failure in a message box, 0 asks before the first attempt, and an absent key tries the
    // stored values but goes from a failure straight to the dialog. "attempts" counts the
    // connection strings sent.
    void flagSuccessAndAnswers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("connected");

        QTest::newRow("1, connects") << "1" << "tiger" << QStringList{} << 0 << 0 << 1 << true;
        QTest::newRow("1, fails, retry OK") << "1" << "bad" << QStringList{"fix"} << 1 << 1 << 2 << true;
        QTest::newRow("1, fails, retry Cancel") << "1" << "bad" << QStringList{"cancel"} << 1 << 1 << 1 << false;
        // Attempt 1 sends "bad" and fails. The OK without remembering isn't tried as typed: a
        // second dialog comes with user and database kept and the password blank, and the "tiger"
        // typed there is attempt 2.
        QTest::newRow("1, fails, retry OK without remembering")
            << "1" << "bad" << QStringList{"fixForget", "typePassword"} << 2 << 1 << 2 << true;
        QTest::newRow("0, OK, connects") << "0" << "tiger" << QStringList{"keep"} << 1 << 0 << 1 << true;
        QTest::newRow("0, Cancel") << "0" << "tiger" << QStringList{"cancel"} << 1 << 0 << 0 << false;
        // With key 0 a failed attempt brings no message box, only the dialog again: 2 dialogs, 0
        // messages, 1 attempt.
        QTest::newRow("0, OK, fails, retry Cancel")
            << "0" << "tiger" << QStringList{"typeWrong", "cancel"} << 2 << 0 << 1 << false;
        QTest::newRow("absent, connects") << absent << "tiger" << QStringList{} << 0 << 0 << 1 << true;
        QTest::newRow("absent, fails, retry OK") << absent << "bad" << QStringList{"fix"} << 1 << 0 << 2 << true;
        QTest::newRow("absent, fails, retry Cancel") << absent << "bad" << QStringList{"cancel"} << 1 << 0 << 1 << false;
        QTest::newRow("other text behaves as absent") << "yes" << "bad" << QStringList{"cancel"} << 1 << 0 << 1 << false;
    }

    void flagSuccessAndAnswers()
    {
        QFETCH(QString, key);
        QFETCH(QString, storedPassword);
        QFETCH(QStringList, answers);

        QMap<QString, QString> stored{{"Pass", storedPassword}, {"User", "scott"}, {"DB", "orcl"}};
        if (key != absent)
            stored.insert("Key", key);
        settings->set(stored);

        ScriptedDialogs dialogs;
        for (const QString &a : answers)
            dialogs.answer(answerFor(a));
        FakeServer server("scott", "tiger");
        LoginOutcome outcome = Login(dialogs, server.opener());

        QTEST(dialogs.dialogsShown, "dialogs");
        QCOMPARE(dialogs.unexpectedDialogs, 0);
        QTEST(int(dialogs.messages.size()), "messages");
        for (const auto &m : dialogs.messages) {
            QCOMPARE(m.text, QStringLiteral("Неверное имя пользователя или пароль!"));
            QCOMPARE(m.caption, QStringLiteral("Ошибка подключения к БД"));
            QCOMPARE(int(m.icon), int(Dialogs::Icon::Stop));
        }
        QTEST(int(server.attempts.size()), "attempts");
        QTEST(!outcome.cancelled(), "connected");
        if (!outcome.cancelled())
            QCOMPARE(outcome.user, QStringLiteral("scott"));
        // Only a cancelled retry dialog outlives Login.
        const bool retryCancelled = outcome.cancelled() && !server.attempts.isEmpty();
        // "0, Cancel" sends nothing, so no dialog may be handed back; "0, OK, fails, retry Cancel"
        // has one attempt behind it, so one must be.
        QCOMPARE(bool(outcome.cancelledRetry), retryCancelled);
    }

    // Nothing is stored here, so Key is absent too: Login first tries a string with the default
    // provider and three empty values, then shows the dialog without a message. The answer notes
    // whether its fields are empty and cancels.
    void withoutSettingsTheDefaultsAreTriedThenEmptyDialog()
    {
        ScriptedDialogs dialogs;
        bool emptyFields = false;
        dialogs.answer([&](LoginFields &d) {
            emptyFields = d.database.isEmpty() && d.user.isEmpty() && d.password.isEmpty();
            return false;
        });
        FakeServer server("scott", "tiger");
        const LoginOutcome outcome = Login(dialogs, server.opener());
        QCOMPARE(server.attempts, QStringList{"Provider=MSDAORA.1;Password=;User ID=;Data Source="});
        QVERIFY(dialogs.messages.empty());
        QVERIFY(emptyFields);
        QVERIFY(outcome.cancelled());
    }

    void passwordTrimmedProviderReplaced_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("provider"); // absent: not stored
        QTest::addColumn<QString>("sentPassword");
        QTest::addColumn<QString>("sentProvider");

        QTest::newRow("blanks and controls") << " \t tiger \r\n" << "scott" << absent << "tiger" << "MSDAORA.1";
        QTest::newRow("inner blanks kept") << "ti ger" << "scott" << absent << "ti ger" << "MSDAORA.1";
        // QString::trimmed() would strip U+00A0 as well, so this row rules it out as the way to
        // trim the password.
        QTest::newRow("no-break space is not trimmed")
            << QStringLiteral("tiger\u00a0") << "scott" << absent << QStringLiteral("tiger\u00a0") << "MSDAORA.1";
        QTest::newRow("user keeps its blanks") << "tiger" << " scott " << absent << "tiger" << "MSDAORA.1";
        QTest::newRow("stored provider") << "tiger" << "scott" << "Emulator" << "tiger" << "Emulator";
        // Unquoted, the semicolon would end the password and turn "ger=1" into a fifth attribute;
        // the count of 4 at the end of the test guards against that.
        QTest::newRow("value that would add an attribute")
            << "ti;ger=1" << "scott" << absent << "ti;ger=1" << "MSDAORA.1";
    }

    void passwordTrimmedProviderReplaced()
    {
        QFETCH(QString, pass);
        QFETCH(QString, user);
        QFETCH(QString, provider);
        QMap<QString, QString> stored{{"Pass", pass}, {"User", user}, {"DB", "orcl"}, {"Key", "1"}};
        if (provider != absent)
            stored.insert("oracle_provider", provider);
        settings->set(stored);

        ScriptedDialogs dialogs;
        FakeServer server(user, QString());
        dialogs.cancel();
        Login(dialogs, server.opener());

        QFETCH(QString, sentPassword);
        QFETCH(QString, sentProvider);
        // Key 1 tries at once, and the queued cancel ends a retry dialog if one comes up, so one
        // string is sent either way.
        QCOMPARE(server.attempts.size(), 1);
        QCOMPARE(server.attempts[0], buildConnectionString(sentProvider, sentPassword, user, "orcl"));
        QCOMPARE(parseConnectionString(server.attempts[0]).size(), 4);
    }

    // Spells the string out in full, whereas the test above builds its expected value with
    // buildConnectionString and wouldn't notice a change in that function's format.
    void ordinaryValuesGiveTheExactString()
    {
        settings->set({{"Pass", "tiger"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        ScriptedDialogs dialogs;
        FakeServer server("scott", "tiger");
        Login(dialogs, server.opener());
        QCOMPARE(server.attempts, QStringList{"Provider=MSDAORA.1;Password=tiger;User ID=scott;Data Source=orcl"});
    }

    // Only the user's own key counts: an organisation-wide file beside it is
    // neither read nor copied into the user's key.
    void organisationWideValuesAreIgnored()
    {
        // Pass and oracle_provider are left out on purpose: a value leaking in from the other file
        // would then show in the string sent.
        settings->set({{"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        // QSettings, with its fallbacks on, also reads an organisation file one folder above the
        // application's own, which is where this one is put.
        QFile orgWide(QFileInfo(settings->file()).dir().absoluteFilePath("../Korvant.conf"));
        QVERIFY(orgWide.open(QIODevice::WriteOnly));
        orgWide.write("[General]\nPass=fromOrgWide\noracle_provider=OrgProvider\n");
        orgWide.close();
        ScriptedDialogs dialogs;
        FakeServer server("scott", "");
        Login(dialogs, server.opener());
        QCOMPARE(server.attempts, QStringList{"Provider=MSDAORA.1;Password=;User ID=scott;Data Source=orcl"});
        orgWide.remove();
        QVERIFY(!settings->values().contains("Pass"));
    }

    void cancelledRetryIsWrittenOnlyAtExit()
    {
        settings->set({{"Pass", "bad"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        ScriptedDialogs dialogs;
        dialogs.answer([](LoginFields &d) {
            // The fields are changed and then cancelled. Login hands this dialog back in
            // cancelledRetry and leaves the stored user as it was; the new values reach the
            // settings through the explicit writeBack call.
            fillDialog(d, "newdb", "newuser", "newpass", true);
            return false;
        });
        FakeServer server("scott", "tiger");
        LoginOutcome outcome = Login(dialogs, server.opener());
        QVERIFY(outcome.cancelledRetry);
        QCOMPARE(settings->values().value("User"), QStringLiteral("scott"));
        writeBack(dialogs, *outcome.cancelledRetry);
        QCOMPARE(settings->values().value("User"), QStringLiteral("newuser"));
        QCOMPARE(settings->values().value("DB"), QStringLiteral("newdb"));
    }

    void settingsReadInPartEscape()
    {
        // The bytes after "User=" aren't valid UTF-8, while Key and Pass around them are readable.
        settings->writeRaw("[General]\nKey=1\nUser=\xc8\xe2\xe0\xed\xee\xe2\nPass=tiger\n");
        ScriptedDialogs dialogs;
        FakeServer server("scott", "tiger");
        QVERIFY_THROWS_EXCEPTION(ShellError, Login(dialogs, server.opener()));
        // The error must come before any connection is tried, or Login would go on with half of
        // the settings.
        QVERIFY(server.attempts.isEmpty());
    }
};

// The Q_OBJECT class is defined in a .cpp, so moc's output for it has to be included after the
// class.
QTEST_MAIN(LoginTest)
#include "LoginTest.moc"
