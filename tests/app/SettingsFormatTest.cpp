#include "ShellTestSupport.h"

#include "app/ConnectionSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <optional>

using namespace dbu;
using namespace dbu::test;

// On Linux the settings file keeps the INI layout, but every value is one
// plain string, as in the registry the metering application shares.
class SettingsFormatTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;

    QByteArray fileBytes() const
    {
        QFile f(settings->file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("on Windows the settings are the registry, which keeps strings itself");
#endif
        isolateConfigHome();
    }
    void init() { settings.emplace(); }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("comma") << "de,mo";
        QTest::newRow("semicolon") << "de;mo";
        QTest::newRow("quotes") << "a\"b\"c";
        QTest::newRow("backslashes") << "C:\\base\\x41\\";
        QTest::newRow("outer blanks") << "  pw  ";
        QTest::newRow("equals and hash") << "#a=b";
        QTest::newRow("leading at") << "@Variant(x)";
        QTest::newRow("two leading ats") << "@@x";
        QTest::newRow("controls") << QStringLiteral("a\tb\nc\x01" "f");
        QTest::newRow("Cyrillic") << "пароль";
        QTest::newRow("empty") << "";
    }
    // Through our own write-back and load, and from a file that Qt's INI
    // format wrote (what earlier versions of this program left).
    void valuesRoundTrip()
    {
        QFETCH(QString, value);
        saveLoginFields({value, value, value, true});
        const LoadedFields ours = loadLoginFields();
        QVERIFY(!ours.error);
        QCOMPARE(ours.fields, (LoginFields{value, value, value, true}));

        {
            QSettings earlier(settings->file(), QSettings::IniFormat);
            earlier.setValue("User", value);
            earlier.setValue("Key", "0");
        }
        const LoadedFields fromEarlier = loadLoginFields();
        QVERIFY(!fromEarlier.error);
        QCOMPARE(fromEarlier.fields.user, value);
        QVERIFY(!fromEarlier.fields.remember);
    }

    void handWrittenValuesAreWholeStrings()
    {
        settings->writeRaw("; written by hand\n[General]\nPass=de,mo\nUser=METER,SYS\nDB = a;b \nKey=1\n");
        const LoadedFields loaded = loadLoginFields();
        QVERIFY(!loaded.error);
        QCOMPARE(loaded.fields, (LoginFields{"a;b", "METER,SYS", "de,mo", true}));
    }

    // Nothing changed: the file keeps its comments, order and time stamp.
    void unchangedFileIsNotRewritten()
    {
        const QByteArray text = "# the metering application's settings\n[General]\nUser=METER\nKey=1\n"
                                "Pass=\"de,mo\"\nDB=orcl\noracle_provider=Emulator\n";
        settings->writeRaw(text);
        QFile::setPermissions(settings->file(), QFile::ReadOwner | QFile::WriteOwner);
        const QDateTime before = QFileInfo(settings->file()).lastModified();
        QThread::msleep(20);
        saveLoginFields(loadLoginFields().fields);
        QCOMPARE(fileBytes(), text);
        QCOMPARE(QFileInfo(settings->file()).lastModified(), before);

        // One value changed: written, with the others kept as strings.
        saveLoginFields({"orcl", "METER", "de,mo", false});
        QCOMPARE(settings->values().value("oracle_provider"), QStringLiteral("Emulator"));
        QCOMPARE(settings->values().value("Key"), QStringLiteral("0"));
        QCOMPARE(loadLoginFields().fields.user, QStringLiteral("METER"));
    }

    // (A file without read access tells "Permission denied" the same way;
    // a folder in its place shows it even to root.)
    void unreadableFileIsNamedWithTheReason()
    {
        QVERIFY(QDir().mkpath(settings->file()));
        const QString reason = unreadableSettingsReason();
        QVERIFY2(reason.contains(settings->file()) && reason.contains("folder"), qPrintable(reason));
        QVERIFY(loadLoginFields().fields == LoginFields{});
    }
};

QTEST_MAIN(SettingsFormatTest)
#include "SettingsFormatTest.moc"
