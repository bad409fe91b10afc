#include "access/OracleOdbcRoute.h"
#include "engine/DbError.h"

#include <gtest/gtest.h>

using namespace dbu;

namespace {

const QString secret = QStringLiteral("s3cret;}");

// A listing with these data sources and drivers; counts the questions.
struct FakeListing {
    QList<OdbcDataSource> sources;
    QStringList drivers;
    int asked = 0;

    OdbcListing listing()
    {
        return {[this] {
                    ++asked;
                    return sources;
                },
                [this] {
                    ++asked;
                    return drivers;
                }};
    }
};

ConnectionAttributes oracle(const QString &dataSource)
{
    return {QStringLiteral("MSDAORA.1"), secret, QStringLiteral("scott"), dataSource};
}

} // namespace

TEST(OracleOdbcRoute, NewestOracleHome)
{
    struct Case {
        QStringList drivers;
        QString newest;
    };
    const Case cases[] = {
        {{"SQLite3", "Microsoft ODBC for Oracle"}, ""},
        {{"Oracle in OraClient11g_home1", "Oracle in OraClient19Home1", "Oracle in OraClient12Home1"},
         "Oracle in OraClient19Home1"},
        {{"Oracle in instantclient_19_8", "Oracle in instantclient_21_3", "Oracle in instantclient_19_19"},
         "Oracle in instantclient_21_3"},
        // The second number decides within a release.
        {{"Oracle in instantclient_19_8", "Oracle in instantclient_19_19"}, "Oracle in instantclient_19_19"},
        {{"Oracle in OraClient19Home1", "Oracle in OraClient19Home2"}, "Oracle in OraClient19Home2"},
        // Homes before release 10: the release's digits run together.
        {{"Oracle in OraClient10g_home1", "Oracle in OraHome92"}, "Oracle in OraClient10g_home1"},
        {{"Oracle in OraHome81", "Oracle in OraHome92"}, "Oracle in OraHome92"},
        // A home without a number is the oldest; equal versions: the first listed.
        {{"Oracle in XE", "Oracle in OraHome92"}, "Oracle in OraHome92"},
        {{"Oracle in XE"}, "Oracle in XE"},
        {{"Oracle in OraDB19Home1", "Oracle in OraClient19Home1"}, "Oracle in OraDB19Home1"},
        {{"oracle in OraClient12Home1", "Oracle ODBC Driver"}, "oracle in OraClient12Home1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.drivers.join(", ").toStdString());
        EXPECT_EQ(newestOracleDriver(c.drivers), c.newest);
    }
}

TEST(OracleOdbcRoute, TheFirstWayThatExists)
{
    struct Case {
        const char *what;
        QString dataSource;
        QList<OdbcDataSource> sources;
        QStringList drivers;
        QString connectionString;
        QString description;
    };
    const QStringList both{"Microsoft ODBC for Oracle", "SQLite3", "Oracle in OraClient12Home1"};
    const Case cases[] = {
        {"a connection string is used as it stands", "DRIVER={Oracle in X};DBQ=ORCL", {{"ORCL", "SQLite3"}}, both,
         "DRIVER={Oracle in X};DBQ=ORCL;UID=scott;PWD={s3cret;}}}",
         "ODBC connection string from Data Source: DRIVER={Oracle in X};DBQ=ORCL;UID=scott;PWD=***"},
        {"a DSN of that name wins, whatever its letter case", "orcl", {{"Other", "SQLite3"}, {"ORCL", "SQLite3"}}, both,
         "DSN=orcl;UID=scott;PWD={s3cret;}}}", "ODBC data source \"orcl\" (driver SQLite3): DSN=orcl;UID=scott;PWD=***"},
        {"Oracle's driver before Microsoft's", "ORCL", {{"Other", "SQLite3"}}, both,
         "DRIVER={Oracle in OraClient12Home1};DBQ=ORCL;UID=scott;PWD={s3cret;}}}",
         "ODBC driver \"Oracle in OraClient12Home1\", no data source: "
         "DRIVER={Oracle in OraClient12Home1};DBQ=ORCL;UID=scott;PWD=***"},
        {"Microsoft's driver takes SERVER=", "//db:1521/ORCL", {}, {"SQLite3", "Microsoft ODBC for Oracle"},
         "DRIVER={Microsoft ODBC for Oracle};SERVER=//db:1521/ORCL;UID=scott;PWD={s3cret;}}}",
         "ODBC driver \"Microsoft ODBC for Oracle\", no data source: "
         "DRIVER={Microsoft ODBC for Oracle};SERVER=//db:1521/ORCL;UID=scott;PWD=***"},
        {"a net service name that needs braces gets them", "db;x", {}, {"Oracle in OraHome92"},
         "DRIVER={Oracle in OraHome92};DBQ={db;x};UID=scott;PWD={s3cret;}}}",
         "ODBC driver \"Oracle in OraHome92\", no data source: DRIVER={Oracle in OraHome92};DBQ={db;x};UID=scott;PWD=***"},
        {"a driver name is always braced", "ORCL", {}, {"Oracle in Ora}Home19"},
         "DRIVER={Oracle in Ora}}Home19};DBQ=ORCL;UID=scott;PWD={s3cret;}}}",
         "ODBC driver \"Oracle in Ora}Home19\", no data source: DRIVER={Oracle in Ora}}Home19};DBQ=ORCL;UID=scott;PWD=***"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeListing fake{c.sources, c.drivers};
        const OdbcRoute route = oracleOdbcRoute(oracle(c.dataSource), fake.listing());
        // Compared without printing: the strings hold the password.
        EXPECT_TRUE(route.connectionString == c.connectionString) << qPrintable(maskedPasswords(route.connectionString));
        EXPECT_EQ(route.description, c.description);
        if (c.dataSource.contains(u'=')) {
            EXPECT_EQ(fake.asked, 0) << "a whole connection string needs no listing";
        }
    }
}

TEST(OracleOdbcRoute, NoWaySaysWhatWasLookedForAndWhatToInstall)
{
    const QString bits = sizeof(void *) == 4 ? QStringLiteral("32-bit") : QStringLiteral("64-bit");
    struct Case {
        QStringList drivers;
        QString found;
    };
    const Case cases[] = {
        {{"SQLite3", "PostgreSQL Unicode", "Oracle ODBC Driver"},
         "the ODBC drivers installed: SQLite3, PostgreSQL Unicode, Oracle ODBC Driver"},
        {{}, "no ODBC driver is installed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.found.toStdString());
        FakeListing fake{{{"Other", "SQLite3"}}, c.drivers};
        try {
            oracleOdbcRoute(oracle(QStringLiteral("ORCL")), fake.listing());
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            const QString m = e.message();
            EXPECT_TRUE(m.contains(QStringLiteral("there is no ODBC data source named \"ORCL\""))) << e.what();
            EXPECT_TRUE(m.contains(QStringLiteral("no ODBC driver for Oracle"))) << e.what();
            EXPECT_TRUE(m.contains(c.found)) << e.what();
            EXPECT_TRUE(m.contains(QStringLiteral("Install the ") + bits + QStringLiteral(" Oracle ODBC driver")))
                << e.what();
            EXPECT_TRUE(m.contains(QStringLiteral("or create a ") + bits + QStringLiteral(" ODBC data source named \"ORCL\"")))
                << e.what();
            EXPECT_EQ(e.cause(), DbCause::DriverMissing);
            EXPECT_FALSE(m.contains(QStringLiteral("s3cret")));
        }
    }
}

// A failed ODBC connect whose driver or data source the driver manager does
// not list is known to be that; anything else is left to the message.
TEST(OracleOdbcRoute, AFailureIsAMissingDriverOnlyWhereTheListingSaysSo)
{
    const struct {
        const char *connectionString;
        DbCause cause;
    } cases[] = {
        {"DRIVER={SQLite3};DATABASE=x", DbCause::Unknown},
        {"driver={sqlite3};DATABASE=x", DbCause::Unknown},
        {"DRIVER={No Such Driver};DBQ=x;UID=u;PWD={p;w}", DbCause::DriverMissing},
        {"DRIVER=Also Missing;DBQ=x", DbCause::DriverMissing},
        {"DSN=Known;UID=u", DbCause::Unknown},
        {"DSN={known}", DbCause::Unknown},
        {"DSN=Unknown;UID=u", DbCause::DriverMissing},
        {"DSN=Orphan", DbCause::DriverMissing},  // its driver is gone
        {"DSN=", DbCause::DriverMissing},
        {"SERVER=host;UID=u", DbCause::Unknown},
    };
    FakeListing fake{{{"Known", "SQLite3"}, {"Orphan", "Removed Driver"}}, {"SQLite3", "PostgreSQL Unicode"}};
    for (const auto &c : cases)
        EXPECT_EQ(int(odbcFailureCause(QString::fromLatin1(c.connectionString), fake.listing())), int(c.cause))
            << c.connectionString;
}
