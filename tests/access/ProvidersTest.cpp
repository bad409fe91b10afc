#include "access/OdbcConnectionString.h"
#include "access/Providers.h"
#include "engine/DbError.h"

#include <gtest/gtest.h>

using namespace dbu;

TEST(Providers, ProviderPicksTheBackend)
{
    struct Case {
        const char *provider;
        Backend withOci;
        Backend withoutOci;
    };
    const Case cases[] = {
        {"Emulator", Backend::Emulator, Backend::Emulator},
        {"emulator", Backend::Emulator, Backend::Emulator},
        {"MSDASQL", Backend::Odbc, Backend::Odbc},
        {"MSDASQL.1", Backend::Odbc, Backend::Odbc},
        {"msdasql.1", Backend::Odbc, Backend::Odbc},
        {"MSDAORA.1", Backend::Oci, Backend::OracleOdbc},
        {"MSDAORA", Backend::Oci, Backend::OracleOdbc},
        {"OraOLEDB.Oracle", Backend::Oci, Backend::OracleOdbc},
        {"OraOLEDB.Oracle.1", Backend::Oci, Backend::OracleOdbc},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.provider);
        EXPECT_EQ(backendForProvider(QString::fromUtf8(c.provider), true), c.withOci);
        EXPECT_EQ(backendForProvider(QString::fromUtf8(c.provider), false), c.withoutOci);
    }
    for (const char *unknown : {"", "SQLOLEDB.1", "MSDASQLX", "MSDAORA2", "OraOLEDB"}) {
        SCOPED_TRACE(unknown);
        EXPECT_THROW(backendForProvider(QString::fromUtf8(unknown), true), DbError);
    }
}

TEST(Providers, OdbcConnectionStringQuotesWithBraces)
{
    struct Case {
        QString dataSource, user, password, expected;
    };
    const Case cases[] = {
        {"ORCL", "scott", "tiger", "DSN=ORCL;UID=scott;PWD=tiger"},
        {"My Oracle", "", "", "DSN=My Oracle"},
        {"ORCL", "scott", "a;b}c", "DSN=ORCL;UID=scott;PWD={a;b}}c}"},
        {"ORCL", " u ", "p=q", "DSN=ORCL;UID={ u };PWD={p=q}"},
        {"ORCL", "u", "{x}", "DSN=ORCL;UID=u;PWD={{x}}}"},
        {"DRIVER={Oracle};DBQ=db; ", "u", "p", "DRIVER={Oracle};DBQ=db;UID=u;PWD=p"},
        {"DSN=ORCL;FBS=64000", "u", "", "DSN=ORCL;FBS=64000;UID=u"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(odbcConnectionString(c.dataSource, c.user, c.password), c.expected);
    }
}

// The Qt ODBC driver puts "DSN=" before a text naming no DRIVER= or SERVER=;
// what it finally sends must be our string.
TEST(Providers, QtOdbcDriverGetsTheStringThrough)
{
    EXPECT_EQ(qodbcDatabaseName(QStringLiteral("DSN=ORCL;UID=u;PWD={a;b}")), QStringLiteral("ORCL;UID=u;PWD={a;b}"));
    EXPECT_EQ(qodbcDatabaseName(QStringLiteral("DRIVER={X};Database=y;PWD=p")),
              QStringLiteral("DRIVER={X};Database=y;PWD=p"));
    // A password that happens to hold "server=" makes the Qt driver take the
    // text as it is; then it must keep its "DSN=".
    EXPECT_EQ(qodbcDatabaseName(QStringLiteral("DSN=ORCL;PWD={server=1}")), QStringLiteral("DSN=ORCL;PWD={server=1}"));

    for (const char *text : {"DSN=ORCL;PWD=secret.dsn", "UID=u;PWD=secret;DSN=ORCL"}) {
        SCOPED_TRACE(text);
        try {
            qodbcDatabaseName(QString::fromUtf8(text));
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_FALSE(e.message().contains(QStringLiteral("secret"))) << e.what();
        }
    }
}

TEST(Providers, OciGetsCredentialsApartAndOdbcInTheString)
{
    const ConnectionAttributes a{QStringLiteral("MSDAORA.1"), QStringLiteral("p;w"), QStringLiteral("scott"),
                                 QStringLiteral("ORCL")};
    const SqlConnectionSetup oci = sqlConnectionSetup(Backend::Oci, a);
    EXPECT_EQ(oci.driver, QStringLiteral("QOCI"));
    EXPECT_EQ(oci.databaseName, QStringLiteral("ORCL"));
    EXPECT_EQ(oci.userName, QStringLiteral("scott"));
    EXPECT_EQ(oci.password, QStringLiteral("p;w"));

    const SqlConnectionSetup odbc = sqlConnectionSetup(Backend::Odbc, a);
    EXPECT_EQ(odbc.driver, QStringLiteral("QODBC"));
    EXPECT_EQ(odbc.databaseName, QStringLiteral("ORCL;UID=scott;PWD={p;w}"));
    EXPECT_TRUE(odbc.userName.isEmpty());
    EXPECT_TRUE(odbc.password.isEmpty());
}
