/*
 * Checks the login dialog together with the functions that load and save its fields. Data goes one
 * way through loadLoginFields() and setFields() into the edits, and back through fields() and
 * saveLoginFields() into the settings file. The dialog itself writes nothing: closing it by either
 * button leaves the file alone until the save is called. The tests also cover the font, focus and
 * OK button rules, and a settings file that can be read only in part.
 */
#include "ShellTestSupport.h"

#include "app/ErrorReport.h"
#include "app/Password.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <optional>

using namespace dbu;
using namespace dbu::test;

namespace {

// Fills all four fields at once through setFields(), the route stored values take, so no key
// events are involved.
void fillDialogView(PasswordDialog &dialog, const QString &db, const QString &user, const QString &password,
                    bool remember)
{
    LoginFields fields;
    fillDialog(fields, db, user, password, remember);
    dialog.setFields(fields);
}

} // namespace

class PasswordDialogTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;
    // Only showErrorReport() is given these; the dialog under test is a real one.
    ScriptedDialogs dialogs;

private slots:
    void initTestCase() { isolateConfigHome(); }
    void init()
    {
        settings.emplace();
        dialogs = {};
    }

    void withoutKeyOpensEmptyAndTheWriteBackCreatesTheKey()
    {
        auto dialog = std::make_unique<PasswordDialog>();
        dialog->setFields(loadLoginFields().fields);
        QVERIFY2(!settings->exists(), "reading must not create the settings");
        for (QLineEdit *e : {dialog->dbEdit, dialog->userEdit, dialog->passwordEdit}) {
            QVERIFY(e->text().isEmpty());
            // Italic marks an empty edit, which shows its placeholder; once there is text the font
            // is upright.
            QVERIFY(e->font().italic());
        }
        QCOMPARE(dialog->dbEdit->placeholderText(), QStringLiteral("База данных"));
        QCOMPARE(dialog->userEdit->placeholderText(), QStringLiteral("Пользователь"));
        QCOMPARE(dialog->passwordEdit->placeholderText(), QStringLiteral("Пароль"));
        QVERIFY(!dialog->CheckMemory->isChecked());
        QVERIFY(!dialog->okButton->isEnabled());

        saveLoginFields(dialog->fields());
        // Saving untouched fields still writes all four keys, with Key as "0" for the cleared box.
        // The whole map is compared, so an extra key would fail the test too.
        const QMap<QString, QString> expected{
            {"User", ""}, {"DB", ""}, {"Pass", ""}, {"Key", "0"}};
        QCOMPARE(settings->values(), expected);
        // The file can hold a password, so only its owner may read or write it, from its creation
        // on.
        QCOMPARE(accessBits(settings->file()), QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(dialogs.messages.empty());
    }

    void layoutAndClosing()
    {
        PasswordDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Подключение к БД"));
        QCOMPARE(dialog.size(), QSize(209, 213));
        QCOMPARE(dialog.okButton->text(), QStringLiteral("Ok"));
        QCOMPARE(dialog.cancelButton->text(), QStringLiteral("Отмена"));
        QCOMPARE(dialog.CheckMemory->text(), QStringLiteral("Запомнить пароль"));
        // Qt makes the push buttons of a dialog auto-default unless told otherwise, and Enter in
        // an edit would then press one. Both properties have to be turned off on both buttons.
        QVERIFY(!dialog.okButton->isDefault() && !dialog.okButton->autoDefault());
        QVERIFY(!dialog.cancelButton->isDefault() && !dialog.cancelButton->autoDefault());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // QDialog rejects on Escape by default, so this passes only while the dialog overrides
        // that. Closing the window still counts as a rejection.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY2(dialog.isVisible(), "Escape is not a cancel button");
        dialog.close();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void storedPasswordIsLoadedAndMasked()
    {
        settings->set({{"Pass", "secret"}, {"User", "scott"}, {"DB", "orcl"}, {"Key", "1"}});
        PasswordDialog dialog;
        dialog.setFields(loadLoginFields().fields);
        QVERIFY(dialog.CheckMemory->isChecked());
        // text() gives the real password and displayText() what is on the screen: six letters, six
        // asterisks.
        QCOMPARE(dialog.passwordEdit->text(), QStringLiteral("secret"));
        QCOMPARE(dialog.passwordEdit->displayText(), QStringLiteral("******"));
        QCOMPARE(dialog.userEdit->text(), QStringLiteral("scott"));
        QCOMPARE(dialog.dbEdit->text(), QStringLiteral("orcl"));
        for (QLineEdit *e : {dialog.dbEdit, dialog.userEdit, dialog.passwordEdit})
            QVERIFY(!e->font().italic());
        QVERIFY(dialog.okButton->isEnabled());
    }

    void keyOtherThanOneLeavesTheBoxCleared()
    {
        // Only the value "1" ticks the box. The stored password is loaded all the same, whatever
        // Key says.
        settings->set({{"Pass", "secret"}, {"Key", "yes"}});
        PasswordDialog dialog;
        dialog.setFields(loadLoginFields().fields);
        QVERIFY(!dialog.CheckMemory->isChecked());
        QCOMPARE(dialog.passwordEdit->text(), QStringLiteral("secret"));
    }

    // The dialog opens on its first empty edit, so what is typed first never
    // replaces a stored database or user; with both stored, the password.
    void theFocusIsOnTheFirstEmptyEdit_data()
    {
        QTest::addColumn<QString>("db");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("focused");
        QTest::newRow("nothing stored") << "" << "" << "" << "db";
        QTest::newRow("the database stored") << "orcl" << "" << "" << "user";
        QTest::newRow("the user alone stored") << "" << "METER" << "" << "db";
        QTest::newRow("database and user") << "orcl" << "METER" << "" << "password";
        // After a failed attempt all three are filled. The password gets the focus even though it
        // isn't empty, being the last in the order database, user, password.
        QTest::newRow("all three (a retry)") << "orcl" << "METER" << "pw" << "password";
    }
    void theFocusIsOnTheFirstEmptyEdit()
    {
        QFETCH(QString, db);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, focused);
        PasswordDialog dialog;
        fillDialogView(dialog, db, user, password, false);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Maps the names used in the data rows to the edits, so a row can say which one it
        // expects.
        const QMap<QString, QLineEdit *> edits{
            {"db", dialog.dbEdit}, {"user", dialog.userEdit}, {"password", dialog.passwordEdit}};
        // focusWidget() tells which child holds the focus within this dialog, even if the window
        // system has not made the dialog active.
        QCOMPARE(dialog.focusWidget(), edits.value(focused));
        // The stored database is not selected, so typing adds nothing to it.
        QVERIFY(!dialog.dbEdit->hasSelectedText() || focused == "db");
    }

    void typingFollowsFontAndOkRule()
    {
        // No Pass is stored, so one edit is empty: that alone turns its font italic and keeps OK
        // disabled.
        settings->set({{"DB", "orcl"}, {"User", "scott"}});
        PasswordDialog dialog;
        dialog.setFields(loadLoginFields().fields);
        QVERIFY(!dialog.okButton->isEnabled());
        QVERIFY(dialog.passwordEdit->font().italic());

        // Cyrillic text has to be sent key by key.
        QTest::sendKeyEvent(QTest::Click, dialog.passwordEdit, Qt::Key_unknown, QStringLiteral("ж"), Qt::NoModifier);
        QCOMPARE(dialog.passwordEdit->text(), QStringLiteral("ж"));
        QVERIFY(!dialog.passwordEdit->font().italic());
        QVERIFY(dialog.okButton->isEnabled());

        // Removing the only character brings back the empty state, so font and button follow each
        // change and not just the first.
        QTest::keyClick(dialog.passwordEdit, Qt::Key_Backspace);
        QVERIFY(dialog.passwordEdit->font().italic());
        QVERIFY(!dialog.okButton->isEnabled());

        // The password is filled again, so the cleared database is now the only empty edit. OK
        // goes off for it as well, because the button needs all three.
        QTest::keyClicks(dialog.passwordEdit, "x");
        dialog.dbEdit->clear();
        QVERIFY(dialog.dbEdit->font().italic());
        QVERIFY(!dialog.okButton->isEnabled());
    }

    void cancelAfterTypingWritesTheTypedValues()
    {
        // The stored values all differ from those entered later, so each key shows whether it was
        // rewritten.
        settings->set({{"Pass", "old"}, {"User", "old"}, {"DB", "old"}, {"Key", "1"}});
        PasswordDialog dialog;
        dialog.setFields(loadLoginFields().fields);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        fillDialogView(dialog, "newdb", "newuser", "newpass", true);
        dialog.cancelButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(settings->values().value("User"), QStringLiteral("old")); // not before the write-back
        // A cancelled dialog still hands out what it holds, and saving it replaces the stored
        // login. Cancel therefore means that there is no connection, not that the entries are
        // dropped.
        saveLoginFields(dialog.fields());
        const QMap<QString, QString> expected{
            {"User", "newuser"}, {"DB", "newdb"}, {"Pass", "newpass"}, {"Key", "1"}};
        QCOMPARE(settings->values(), expected);
    }

    void confirmWithBoxClearedEmptiesThePassword()
    {
        settings->set({{"Pass", "old"}, {"User", "u"}, {"DB", "d"}, {"Key", "1"}});
        PasswordDialog dialog;
        dialog.setFields(loadLoginFields().fields);
        // The password is entered but the box is cleared, so it serves this login and must not
        // reach the file.
        fillDialogView(dialog, "d", "u", "typed", false);
        dialog.okButton->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        saveLoginFields(dialog.fields());
        // The earlier password "old" has to go too; leaving the key untouched would keep it on
        // disk. User and database are stored whatever the box says.
        QCOMPARE(settings->values().value("Pass"), QString());
        QCOMPARE(settings->values().value("Key"), QStringLiteral("0"));
        QCOMPARE(settings->values().value("User"), QStringLiteral("u"));
    }

    // A file read only in part (here another program's CP1251 text): the
    // load stops, reported with the file's name; the write-back of what the
    // dialog holds leaves the file as it is.
    void settingsReadInPartStopTheLoadAndAreKept()
    {
        // The damaged value is on the third line, counting [General] as the first, and that is the
        // number looked for in the report below.
        const QByteArray stored = "[General]\nPass=pw\nUser=\xc8\xe2\xe0\xed\xee\xe2\nDB=orcl\nKey=1\n";
        settings->writeRaw(stored);
        const LoadedFields loaded = loadLoginFields();
        QVERIFY(loaded.fields == LoginFields{});
        QVERIFY(loaded.error);
        showErrorReport(dialogs, loaded.error);
        // These fields are empty, so writing them would wipe the user's stored login. The save has
        // to notice that the file can't be read in full and leave each byte in place.
        saveLoginFields(loaded.fields);
        QFile file(settings->file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);
        QCOMPARE(dialogs.messages.size(), std::size_t(1));
        QCOMPARE(int(dialogs.messages[0].icon), int(Dialogs::Icon::Stop));
        QCOMPARE(dialogs.messages[0].caption, QCoreApplication::applicationName());
        QVERIFY2(dialogs.messages[0].text.contains(settings->file()) && dialogs.messages[0].text.contains("line 3"),
                 qPrintable(dialogs.messages[0].text));
        // The report names the file and the line but must not quote the stored password.
        QVERIFY(!dialogs.messages[0].text.contains("pw"));
    }

    void rewritingAnExistingFileLeavesItOwnerOnly()
    {
        settings->writeRaw("[General]\nDB=orcl\n");
        // Opens the file to group and others first, so the check below shows that saving narrows
        // the rights of an existing file and not just those of a new one.
        QFile::setPermissions(settings->file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                                    QFile::ReadGroup);
        saveLoginFields(loadLoginFields().fields);
        QCOMPARE(accessBits(settings->file()), QFile::ReadOwner | QFile::WriteOwner);
        // The stored database must survive the rewrite, so narrowing the rights doesn't cost any
        // content.
        QCOMPARE(settings->values().value("DB"), QStringLiteral("orcl"));
    }
};

// The tests create real widgets, so the generated main() has to set up a QApplication, which
// QTEST_MAIN does when Qt Widgets is in use.
QTEST_MAIN(PasswordDialogTest)
#include "PasswordDialogTest.moc"
