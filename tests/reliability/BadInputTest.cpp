// Hostile or broken input is harmless: typed connection values reach the
// database exactly and add no attribute, odd settings files neither crash the
// program nor lose what it writes, database messages are shown as text, and a
// broken dump is refused without being touched.

#include "support/fixtures/BaseLevel.h"

#include "engine/ConnectionString.h"
#include "app/SessionFactory.h"
#include "app/ConnectionSettings.h"
#include "app/Dialogs.h"
#include "app/ErrorReport.h"
#include "app/Program.h"
#include "app/StepListView.h"
#include "app/ShellTestSupport.h"
#include "engine/DbError.h"
#include "engine/StepRunner.h"
#include "support/Files.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dbu;
using namespace dbu::test;

namespace {

// False when the file system refuses the name (a name of 10,000 characters).

QStringList journalOf(const QString &dump)
{
    QStringList lines = QString::fromUtf8(fileBytes(dump + QStringLiteral(".journal"))).split(u'\n');
    lines.removeAll(QString());
    return lines;
}

// Whether a dump's CREATE USER can hold the value: between double quotes,
// which an Oracle name cannot contain, and a user name of at most 30.
bool fitsInDump(const QString &value, qsizetype maxLength)
{
    return !value.contains(u'"') && !value.isEmpty() && value.size() <= maxLength;
}

// Typed values that try to end their attribute, add one, or get trimmed.
const QString hostile[] = {
    QStringLiteral("a;b"),
    QStringLiteral("a=b"),
    QStringLiteral("x;Data Source=/elsewhere;Provider=MSDASQL.1"),
    QStringLiteral("say \"hi\""),
    QStringLiteral("it's"),
    QStringLiteral("x\";Password=other;\""),
    QStringLiteral("  outer blanks  "),
    QStringLiteral("\t tab and blank "),
    QStringLiteral("ctrl\x01\x1b[31m\x7f"),
    QString(10000, u'я'),
};

} // namespace

// Each hostile value in each of user, password and data source reaches the
// stand-in exactly, and the stand-in sees no other attribute.
TEST(TypedConnectionValues, ReachTheDatabaseExactlyAndAddNoAttribute)
{
    const QString plainUser = QStringLiteral("METER");
    const QString plainPassword = QStringLiteral("demo");
    const QStringList places = {QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("data source")};
    for (const QString &place : places) {
        for (const QString &value : hostile) {
            SCOPED_TRACE((place + QStringLiteral(": ") + value.left(40)).toStdString());
            QTemporaryDir dir;
            const bool inSource = place == QLatin1String("data source");
            const QString user = place == QLatin1String("user") ? value : plainUser;
            const QString password = place == QLatin1String("password") ? value : plainPassword;
            // A data source is a path: the hostile text is the file's name,
            // relative to the current folder so that outer blanks stay outer.
            const QString source = inSource ? value : dir.filePath(QStringLiteral("db.sql"));
            const QString file = inSource ? dir.filePath(value) : source;
            const QString dumpUser = fitsInDump(user, 30) ? user : plainUser;
            const QString dumpPassword = fitsInDump(password, value.size()) ? password : plainPassword;
            const QByteArray dump = QStringLiteral("CREATE USER \"%1\" IDENTIFIED BY \"%2\";\n").arg(dumpUser, dumpPassword).toUtf8();
            QDir().mkpath(QFileInfo(file).path());
            const bool fileCreated = writeWholeFile(file, dump);

            const QString cs = buildConnectionString(QStringLiteral("Emulator"), password, user, source);
            const QMap<QString, QString> attributes = parseConnectionString(cs);
            EXPECT_EQ(attributes.keys(), (QStringList{QStringLiteral("data source"), QStringLiteral("password"),
                                                      QStringLiteral("provider"), QStringLiteral("user id")}));
            EXPECT_EQ(attributes.value(QStringLiteral("user id")), user);
            EXPECT_EQ(attributes.value(QStringLiteral("password")), password);
            EXPECT_EQ(attributes.value(QStringLiteral("data source")), source);

            const QString previous = QDir::currentPath();
            QDir::setCurrent(dir.path());
            bool connected = false;
            QString error;
            try {
                openSession(cs);
                connected = true;
            } catch (const DbError &e) {
                error = e.message();
            }
            QDir::setCurrent(previous);

            const bool expectConnection = fileCreated && dumpUser == user && dumpPassword == password;
            EXPECT_EQ(connected, expectConnection) << error.left(300).toStdString();
            if (!connected && fileCreated) {
                EXPECT_TRUE(error.startsWith(QLatin1String("ORA-01017"))) << error.left(300).toStdString();
            }
            if (!fileCreated) {
                EXPECT_FALSE(error.isEmpty());
            } else {
                // The stand-in notes the user it was given, as it was given.
                const QStringList journal = journalOf(file);
                ASSERT_FALSE(journal.isEmpty());
                EXPECT_EQ(journal.first(), QStringLiteral("connect ") + user);
            }
            EXPECT_FALSE(QFile::exists(QStringLiteral("/elsewhere.journal")));
        }
    }
}

namespace {

// The values a person may have typed or another program may have stored.
struct StoredValues {
    const char *what;
    QString user;
    QString password;
    QString database;
};

const StoredValues storedValues[] = {
    {"separators and quotes", QStringLiteral("x;Data Source=/elsewhere"), QStringLiteral("p'w\"=;d"),
     QStringLiteral("  a;b=\"c\"  ")},
    {"10,000 characters", QString(10000, u'u'), QString(10000, u'п'), QString(10000, u'd')},
    {"control characters and file syntax", QStringLiteral("a\x01\x02\t\x1b[0m\nb"), QStringLiteral("@Variant(abc)"),
     QStringLiteral("[General]\nKey=1, 2 ; #")},
};

} // namespace

// dbupdate reads the values, connects with them (and fails), and at exit
// writes them back unchanged; nothing crashes.
TEST(SettingsFile, OddValuesSurviveAWholeRunUnchanged)
{
    for (const StoredValues &v : storedValues) {
        SCOPED_TRACE(v.what);
        const IsolatedSettings settings;
        const QMap<QString, QString> stored = {{setting::provider, QStringLiteral("Emulator")},
                                               {setting::user, v.user},
                                               {setting::password, v.password},
                                               {setting::database, v.database},
                                               {setting::rememberFlag, QStringLiteral("1")}};
        settings.set(stored);
        const ProgramRun run = runDbupdate({QStringLiteral("install")}, settings, true);
        EXPECT_EQ(run.exitCode, exitcode::noRun) << run.output.left(500).toStdString();
        EXPECT_EQ(settings.values(), stored);
    }
}

// Bytes that are not UTF-8 end the program with its "no run" code and a
// message naming the line, and the file is left as it is; Qt's typed forms
// are strings like any other. Never a crash.
TEST(SettingsFile, UndecodableOrMistypedValuesEndTheProgramCleanly)
{
    const struct {
        const char *what;
        QByteArray file;
        const char *message; // in the output
        bool keptAsItIs;
    } cases[] = {
        {"invalid UTF-8", QByteArray("[General]\nUser=ab\xff\xfe\xc3(\nDB=\xc0\xaf\nPass=p\xed\xa0\x80w\nKey=1\n"
                                     "oracle_provider=Emulator\n"),
         "line 2 is not UTF-8 text", true},
        // A comma makes no list: the value is a user name like any other.
        {"a comma", QByteArray("[General]\nUser=a, b\nKey=1\n"), "connection failed", false},
        {"a byte array", QByteArray("[General]\nPass=@ByteArray(secret)\nKey=1\n"), "connection failed", false},
        {"a point", QByteArray("[General]\nDB=@Point(1 2)\nKey=1\n"), "connection failed", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const IsolatedSettings settings;
        settings.writeRaw(c.file);
        const ProgramRun run = runDbupdate({QStringLiteral("install")}, settings, true);
        EXPECT_EQ(run.exitCode, exitcode::noRun) << run.output.left(500).toStdString();
        EXPECT_TRUE(run.output.contains(QLatin1String(c.message))) << run.output.left(500).toStdString();
        if (c.keptAsItIs) {
            QFile file(settings.file());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), c.file);
        }
    }
}

namespace {

QApplication &application()
{
    static int argc = 1;
    static char name[] = "dbupdate";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A database message that would render as something else if taken for
// markup, and that spans lines.
const QString markupMessage =
    QStringLiteral("ORA-20001: <b>жирный</b> &amp; <a href=\"x\">ссылка</a>\n<i>вторая строка</i>\r\nтретья");

} // namespace

TEST(DatabaseMessages, AreShownLiterallyInTheStepLog)
{
    application();
    StepListView view;
    ScriptedSession session;
    session.fail(QStringLiteral("CREATE TABLE X(A NUMBER(38))"), markupMessage);
    StepRunner run(session, view);
    session.setText(QStringLiteral("CREATE TABLE X(A NUMBER(38))"));
    run.Restructure(QStringLiteral("Создание таблицы \"<X>\""));
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_EQ(view.caption(0), QStringLiteral("Создание таблицы \"<X>\""));
    EXPECT_EQ(view.result(0), QStringLiteral("ошибка: ") + markupMessage);
}

TEST(DatabaseMessages, AreShownLiterallyInTheErrorReport)
{
    application();
    const auto shown = acceptNextMessageBox();
    WidgetDialogs dialogs;
    showErrorReport(dialogs, std::make_exception_ptr(DbError(markupMessage)));
    EXPECT_EQ(shown->format, Qt::PlainText);
    EXPECT_EQ(shown->text, markupMessage);
}

namespace {

// A dump as the stand-in writes it, after a whole upgrade.
QByteArray canonicalDump()
{
    const StandInDb db(baseLevelDumpWithData(AttentionLayout::Current));
    const auto session = db.connect();
    RecordingLog log;
    Upgrade(*session, log).run();
    return fileBytes(db.path());
}

} // namespace

// Cut anywhere (inside a line, inside a UTF-8 character, before the last
// line) or spoiled, a dump is refused with an error naming the file, and the
// file stays exactly as it was.
TEST(DamagedDump, IsRefusedClearlyAndLeftUntouched)
{
    const QByteArray dump = canonicalDump();
    ASSERT_GT(dump.size(), 1000);
    const qsizetype cyrillic = dump.indexOf("'\xd0") + 2; // inside a two-byte character
    const qsizetype trailer = dump.lastIndexOf("-- end of dump");
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"cut in the middle", dump.left(dump.size() / 2)},
        {"cut inside a character", dump.left(cyrillic)},
        {"cut before the last line", dump.left(trailer)},
        {"cut after the first line", dump.left(dump.indexOf('\n') + 1)},
        {"a line of garbage", dump.left(trailer) + "\x01\x02garbage;\n" + dump.mid(trailer)},
        {"bytes that are not UTF-8", QByteArray(dump).replace("'\xd0", "'\xff")},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sql"));
        ASSERT_TRUE(writeWholeFile(path, c.bytes));
        try {
            openSession(buildConnectionString(QStringLiteral("Emulator"), baseLevelPassword(),
                                              QStringLiteral("METER"), path));
            ADD_FAILURE() << "connected";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        }
        EXPECT_EQ(fileBytes(path), c.bytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  (QStringList{QStringLiteral("db.sql"), QStringLiteral("db.sql.journal")}));
    }
}

// The whole program on a cut dump: no run, the file as it was.
TEST(DamagedDump, EndsTheProgramWithoutARunAndLeavesTheFile)
{
    const QByteArray dump = canonicalDump();
    const QByteArray cut = dump.left(dump.size() * 2 / 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sql"));
    ASSERT_TRUE(writeWholeFile(path, cut));
    const IsolatedSettings settings;
    settings.set({{setting::provider, QStringLiteral("Emulator")},
                  {setting::user, QStringLiteral("METER")},
                  {setting::password, baseLevelPassword()},
                  {setting::database, path},
                  {setting::rememberFlag, QStringLiteral("1")}});
    const ProgramRun run = runDbupdate({QStringLiteral("install")}, settings, true);
    EXPECT_EQ(run.exitCode, exitcode::noRun) << run.output.toStdString();
    EXPECT_EQ(fileBytes(path), cut);
}
