#include "ShellTestSupport.h"

#include "app/ConnectionSettings.h"
#include "app/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <optional>

using namespace dbu;
using namespace dbu::test;

Q_DECLARE_METATYPE(dbu::LoginFields)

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
        QTest::newRow("Qt's typed forms") << "@ByteArray(de,mo)";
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

    // Every value is the text it is, also in Qt's typed forms, and the
    // write-back of what was read leaves the file as it was.
    void handWrittenFilesRead_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<LoginFields>("fields");
        QTest::newRow("typed forms") << QByteArray("[General]\nPass=@ByteArray(tiger)\nUser=@Variant(METER)\n"
                                                   "DB=@String(orcl)\nKey=1\n")
                                     << LoginFields{"@String(orcl)", "@Variant(METER)", "@ByteArray(tiger)", true};
        QTest::newRow("a byte order mark, Windows line ends")
            << QByteArray("\xef\xbb\xbf[General]\r\nUser=\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\r\n"
                          "Key=0\r\nPass=\r\nDB=orcl\r\n")
            << LoginFields{"orcl", QStringLiteral("Иванов"), "", false};
    }
    void handWrittenFilesRead()
    {
        QFETCH(QByteArray, text);
        settings->writeRaw(text);
        const LoadedFields loaded = loadLoginFields();
        QVERIFY(!loaded.error);
        QTEST(loaded.fields, "fields");
        saveLoginFields(loaded.fields);
        QCOMPARE(fileBytes(), text);
    }

    // A file not read in full is never written: what was not understood
    // (another key's Cyrillic in CP1251, say) would be lost.
    void fileNotReadInFullIsLeftAsItIs_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("CP1251") << QByteArray("[General]\nUser=METER\nOwner=\xc8\xe2\xe0\xed\xee\xe2\n")
                                << "line 3 is not UTF-8 text";
        QTest::newRow("not a setting") << QByteArray("[General]\nUser=METER\nDB orcl\n")
                                       << "line 3 is neither name=value";
        QTest::newRow("a value without a name") << QByteArray("[General]\n=orcl\n") << "line 2 is neither";
        QTest::newRow("a section left open") << QByteArray("[General\nUser=METER\n") << "line 1 is neither";
    }
    void fileNotReadInFullIsLeftAsItIs()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        settings->writeRaw(text);
        const QString problem = unreadableSettingsReason();
        QVERIFY2(problem.contains(settings->file()) && problem.contains(reason), qPrintable(problem));
        QVERIFY(loadLoginFields().error);
        saveLoginFields({"orcl", "METER", "pw", true});
        QVERIFY(!SettingsKey::openOrCreate());
        QCOMPARE(fileBytes(), text);
    }

    // Made unreadable by another program while a write-back is pending: the
    // write is refused, the other program's file stays.
    void fileSpoiledBeforeTheWriteIsLeftAsItIs()
    {
        settings->writeRaw("[General]\nUser=METER\n");
        std::optional<SettingsKey> key = SettingsKey::openOrCreate();
        QVERIFY(key);
        key->write(setting::user, QStringLiteral("OTHER"));
        const QByteArray spoiled = "[General]\nUser=\xc8\xe2\xe0\xed\xee\xe2 (CP1251)\n";
        settings->writeRaw(spoiled);
        QVERIFY_THROWS_EXCEPTION(ShellError, key->close());
        QCOMPARE(fileBytes(), spoiled);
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

        // The folder is left as it is, its access included.
        const QFile::Permissions access = QFile::permissions(settings->file());
        saveLoginFields({"orcl", "METER", "pw", true});
        QVERIFY(QFileInfo(settings->file()).isDir());
        QCOMPARE(QFile::permissions(settings->file()), access);
    }
};

QTEST_MAIN(SettingsFormatTest)
#include "SettingsFormatTest.moc"
