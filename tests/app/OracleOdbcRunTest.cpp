/*
 * Runs the dbupdate program as a separate process and checks how it reports its way to an Oracle
 * database through ODBC. For each row the test writes its own driver manager files and settings,
 * starts an install run with a log file, and then reads the program's output and that log. Nothing
 * is shared with the process except files, arguments and environment variables. The password must
 * appear in neither text.
 */
#include "ShellTestSupport.h"

#include "app/Program.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <optional>

using namespace dbu;
using namespace dbu::test;

// dbupdate install with the default Oracle provider on a Qt without QOCI:
// the way to DB through the driver manager (the test's own odbcinst.ini and
// odbc.ini; the SQLite ODBC driver registered under an Oracle name) is named
// in the run record, and the lack of any way is said on stderr and there.
class OracleOdbcRunTest : public QObject {
    Q_OBJECT

    std::optional<IsolatedSettings> settings;
    // Full path of the SQLite ODBC library, found once in initTestCase(); the rows write it into
    // their driver files.
    QString sqliteDriver;

private slots:
    void initTestCase()
    {
        isolateConfigHome();
        // The build supplies a colon-separated list of directories. The loop doesn't stop at a
        // hit, so the last directory holding the library wins.
        for (const QString &d : QString::fromUtf8(DBU_ODBC_DRIVER_DIRS).split(u':', Qt::SkipEmptyParts)) {
            if (QFileInfo::exists(d + QStringLiteral("/libsqlite3odbc.so")))
                sqliteDriver = d + QStringLiteral("/libsqlite3odbc.so");
        }
        // A skip in initTestCase() skips all the tests of the class, so they never run with an
        // empty driver path.
        if (sqliteDriver.isEmpty())
            QSKIP("no SQLite ODBC driver: install the Debian package libsqliteodbc");
    }
    void init() { settings.emplace(); }

    void theRecordNamesTheWay_data()
    {
        QTest::addColumn<bool>("oracleDriver");   // "Oracle in OraClient19Home1" and a DSN ORCL on it
        QTest::addColumn<QStringList>("recorded"); // lines the run record holds, in this order
        QTest::addColumn<QString>("stderr");
        // The data source has the same name as the stored DB value, ORCL, and that is how it is
        // found. The recorded connection string shows the password as ***.
        QTest::newRow("the DSN of the alias's name")
            << true
            << QStringList{"data source: ORCL (provider MSDAORA.1)", "connected",
                           "connection: ODBC data source \"ORCL\" (driver Oracle in OraClient19Home1): "
                           "DSN=ORCL;UID=scott;PWD=***; driver file sqlite3odbc.so"}
            << "";
        // The record goes on after the failure: the login counts as cancelled and the exit code is
        // written last.
        QTest::newRow("no way to Oracle")
            << false
            << QStringList{"connection failed: Cannot connect to the database \"ORCL\" through ODBC",
                           "login cancelled", "exit code: 3"}
            << "dbupdate: connection failed: Cannot connect to the database \"ORCL\" through ODBC";
    }
    void theRecordNamesTheWay()
    {
        QFETCH(bool, oracleDriver);
        QFETCH(QStringList, recorded);
        QFETCH(QString, stderr);
        const QString odbc = settings->home() + QStringLiteral("/odbc");
        QVERIFY(QDir().mkpath(odbc));
        // The SQLite driver is registered under its own name in both rows. In the row without an
        // Oracle driver this shows that a driver with another name isn't taken as a way to Oracle.
        QString drivers = QStringLiteral("[ODBC]\nTrace=No\nPooling=No\n\n[SQLite3]\nDriver=%1\n\n").arg(sqliteDriver);
        QString sources;
        if (oracleDriver) {
            drivers += QStringLiteral("[Oracle in OraClient19Home1]\nDriver=%1\n").arg(sqliteDriver);
            sources = QStringLiteral("[ORCL]\nDriver=Oracle in OraClient19Home1\nDatabase=%1/orcl.db\n").arg(odbc);
        }
        QVERIFY(writeWholeFile(odbc + QStringLiteral("/odbcinst.ini"), drivers.toUtf8()));
        QVERIFY(writeWholeFile(odbc + QStringLiteral("/odbc.ini"), sources.toUtf8()));
        const QString password = QStringLiteral("Sekr3t-pw");
        settings->set({{"oracle_provider", "MSDAORA.1"}, {"User", "scott"}, {"DB", "ORCL"}, {"Pass", password},
                       {"Key", "1"}});
        const QString log = settings->home() + QStringLiteral("/run.log");

        // ODBCSYSINI names the directory holding odbcinst.ini, ODBCINI the odbc.ini file itself.
        // Both point into the test's own directory, which keeps the machine's data sources out of
        // the result.
        const ProgramRun run = runDbupdate({"install", "--log", log}, *settings, false,
                                           {{"ODBCSYSINI", odbc}, {"ODBCINI", odbc + "/odbc.ini"}, {"LC_ALL", "C.UTF-8"}});
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString record = QString::fromUtf8(f.readAll());
        // Checked before the record is quoted in a failure message below, so that message can't
        // print the password.
        QVERIFY2(!run.output.contains(password) && !record.contains(password), "the password is never printed");
        qsizetype at = 0;
        for (const QString &line : recorded) {
            // Each search starts at the previous match, which enforces the order. The leading
            // newline ties the text to the start of a line; what follows it on that line is left
            // open.
            at = record.indexOf(u'\n' + line, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("no line \"%1\" in order in:\n%2").arg(line, record.left(3000))));
        }
        QVERIFY2(run.output.contains(stderr), qPrintable(run.output));
    }
};

// Runs the tests in this process; dbupdate itself is started by runDbupdate().
QTEST_MAIN(OracleOdbcRunTest)
#include "OracleOdbcRunTest.moc"
