// Which way an Oracle provider takes to its net service name, through the
// real ODBC driver manager with drivers and data sources of the test's own
// odbcinst.ini and odbc.ini. Every driver registered under an Oracle name is
// really the SQLite ODBC driver, or a decoy whose library does not exist: a
// wrong choice then fails with the driver manager's complaint about it.
#include "WinePaths.h"

#include "engine/ConnectionString.h"
#include "app/SessionFactory.h"
#include "engine/DbError.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <memory>
#include <ostream>


using namespace dbu;
using dbu::test::writeWholeFile;

namespace {

const QString password = QStringLiteral("Sekr3t;pw");
const QString decoyLibrary = QStringLiteral("/nonexistent/dbupdate-decoy-odbc.so");

// The folder of the driver manager's ini files, and the SQLite ODBC driver.
class OdbcFiles {
public:
    static OdbcFiles &get()
    {
        static OdbcFiles files;
        return files;
    }

    QString problem;  // empty when the tests can run
    QString sqlite;   // the driver's library, as the driver manager opens it

    // A path of the driver manager's side for a file of ours.
    static QString driverSidePath(const QString &path) { return test::unixPathOf(path); }

    // Registers exactly these drivers (name, library) and data sources
    // (name, driver, database file).
    void write(const QList<QPair<QString, QString>> &drivers, const QList<QStringList> &sources) const
    {
        QString inst = QStringLiteral("[ODBC]\nTrace=No\nPooling=No\n\n");
        for (const auto &d : drivers)
            inst += QStringLiteral("[%1]\nDriver=%2\n\n").arg(d.first, d.second);
        QString ini;
        for (const QStringList &s : sources)
            ini += QStringLiteral("[%1]\nDriver=%2\nDatabase=%3\nStepAPI=1\n\n").arg(s[0], s[1], s[2]);
        ASSERT_TRUE(writeWholeFile(m_folder + QStringLiteral("/odbcinst.ini"), inst.toUtf8()));
        ASSERT_TRUE(writeWholeFile(m_folder + QStringLiteral("/odbc.ini"), ini.toUtf8()));
    }

private:
    OdbcFiles()
    {
        if (QSqlDatabase::isDriverAvailable(QStringLiteral("QOCI"))) {
            problem = QStringLiteral("this Qt has QOCI, which the Oracle providers use instead of ODBC");
            return;
        }
#ifdef _WIN32
        // Under Wine the driver manager is the build machine's unixODBC:
        // CTest names its folder of ini files, a Unix path.
        const QString unixFolder = qEnvironmentVariable("ODBCSYSINI");
        m_folder = test::windowsPathOf(unixFolder);
        sqlite = QStringLiteral(DBU_HOST_SQLITE_ODBC);
        if (unixFolder.isEmpty() || m_folder.isEmpty())
            problem = QStringLiteral("runs under Wine only, through CTest, which names the driver manager's folder "
                                     "(ODBCSYSINI)");
        else if (sqlite.endsWith(QStringLiteral("NOTFOUND")))
            problem = QStringLiteral("the build machine has no SQLite ODBC driver: install the Debian package "
                                     "libsqliteodbc and configure the build again");
#else
        static QTemporaryDir dir;
        m_folder = dir.path();
        qputenv("ODBCSYSINI", QFile::encodeName(m_folder));
        qputenv("ODBCINI", QFile::encodeName(m_folder + QStringLiteral("/odbc.ini")));
        for (const QString &d : QString::fromUtf8(DBU_ODBC_DRIVER_DIRS).split(u':', Qt::SkipEmptyParts)) {
            if (QFileInfo::exists(d + QStringLiteral("/libsqlite3odbc.so"))) {
                sqlite = d + QStringLiteral("/libsqlite3odbc.so");
                break;
            }
        }
        if (sqlite.isEmpty())
            problem = QStringLiteral("no SQLite ODBC driver: install the Debian package libsqliteodbc");
        // unixODBC's libodbcinst comes and goes with the driver that needs
        // it, and its cache of the ini files it read stays behind, no longer
        // reachable: the leak check would count it against these tests.
        // Kept loaded, the cache stays reachable.
        dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
#endif
    }

    QString m_folder;
};

// The password must not reach any output, a failing test's included.
void expectNoPassword(const QString &text)
{
    EXPECT_FALSE(text.contains(QStringLiteral("Sekr3t"))) << qPrintable(maskedPasswords(text));
}

struct Case {
    const char *what;
    QList<QPair<QString, QString>> drivers; // a library "sqlite" is the SQLite driver
    bool dataSourceNamedOrcl;               // a DSN "ORCL" on the SQLite driver
    QString dataSource;
    bool connects;
    QStringList expected;                   // in the description, or in the error
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.what; }

} // namespace

class OracleOdbcDrivers : public testing::TestWithParam<Case> {};

TEST_P(OracleOdbcDrivers, TheWayTaken)
{
    const OdbcFiles &files = OdbcFiles::get();
    if (!files.problem.isEmpty())
        GTEST_SKIP() << qPrintable(files.problem);
    const Case &c = GetParam();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<QPair<QString, QString>> drivers;
    for (const auto &d : c.drivers)
        drivers.append({d.first, d.second == QLatin1String("sqlite") ? files.sqlite : decoyLibrary});
    drivers.append({QStringLiteral("SQLite3"), files.sqlite});
    QList<QStringList> sources{{QStringLiteral("Other"), QStringLiteral("SQLite3"),
                                files.driverSidePath(dir.filePath(QStringLiteral("other.db")))}};
    if (c.dataSourceNamedOrcl)
        sources.append({QStringLiteral("ORCL"), QStringLiteral("SQLite3"),
                        files.driverSidePath(dir.filePath(QStringLiteral("orcl.db")))});
    files.write(drivers, sources);

    const QString connection = buildConnectionString(QStringLiteral("MSDAORA.1"), password, QStringLiteral("scott"),
                                                     c.dataSource);
    QString outcome;
    try {
        std::unique_ptr<Session> session = openSession(connection);
        outcome = session->connectionDescription();
        EXPECT_TRUE(c.connects) << "connected: " << qPrintable(outcome);
        // The chosen driver answers.
        session->setText(QStringLiteral("SELECT 41 + 1"));
        session->open();
        EXPECT_EQ(session->firstInt(), 42);
    } catch (const DbError &e) {
        outcome = e.message();
        EXPECT_FALSE(c.connects) << "failed: " << qPrintable(maskedPasswords(outcome));
    }
    expectNoPassword(outcome);
    for (const QString &part : c.expected)
        EXPECT_TRUE(outcome.contains(part)) << "wanted: " << qPrintable(part) << "\nin: " << qPrintable(outcome);
}

// Given no Database, the SQLite driver opens the whole connection string as
// a file name: the net service name "//dbhost:1521/ORCL" makes that a path
// through folders that do not exist, so the driver refuses it (and creates no
// file). That refusal is the chosen driver's own complaint.
const QStringList sqliteRefusal{QStringLiteral("[SQLite]"), QStringLiteral("(tried: ODBC driver ")};

INSTANTIATE_TEST_SUITE_P(
    Ways, OracleOdbcDrivers,
    testing::Values(
        Case{"DataSourceOfTheAliasNameWins",
             {{"Oracle in OraClient19Home1", "decoy"}, {"Microsoft ODBC for Oracle", "decoy"}},
             true,
             "ORCL",
             true,
             {"ODBC data source \"ORCL\" (driver SQLite3): DSN=ORCL;UID=scott;PWD=***", "driver file sqlite3odbc"}},
        Case{"OraclesDriverBeforeMicrosofts",
             {{"Microsoft ODBC for Oracle", "decoy"}, {"Oracle in OraClient12Home1", "sqlite"}},
             false,
             "//dbhost:1521/ORCL",
             false,
             sqliteRefusal + QStringList{"\"Oracle in OraClient12Home1\", no data source: "
                                         "DRIVER={Oracle in OraClient12Home1};DBQ=//dbhost:1521/ORCL;UID=scott;PWD=***"}},
        Case{"NewestOfThreeOracleHomes",
             {{"Oracle in OraClient19Home1", "decoy"}, {"Oracle in OraClient21Home1", "sqlite"},
              {"Oracle in OraClient11g_home1", "decoy"}},
             false,
             "//dbhost:1521/ORCL",
             false,
             sqliteRefusal + QStringList{"DRIVER={Oracle in OraClient21Home1};DBQ=//dbhost:1521/ORCL;"}},
        Case{"MicrosoftsDriverWithoutOracles",
             {{"Microsoft ODBC for Oracle", "sqlite"}},
             false,
             "//dbhost:1521/ORCL",
             false,
             sqliteRefusal + QStringList{"DRIVER={Microsoft ODBC for Oracle};SERVER=//dbhost:1521/ORCL;UID=scott;PWD=***"}},
        Case{"NoWayGivesTheMessage",
             {{"PostgreSQL Unicode", "decoy"}},
             false,
             "ORCL",
             false,
             {"there is no ODBC data source named \"ORCL\"", "the ODBC drivers installed: PostgreSQL Unicode, SQLite3",
              "Oracle ODBC driver"}}),
    [](const testing::TestParamInfo<Case> &param) { return std::string(param.param.what); });
