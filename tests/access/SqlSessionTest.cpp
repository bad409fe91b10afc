// The session over Qt SQL against real ODBC drivers: the SQLite ODBC driver
// on a file database and psqlODBC on the throwaway PostgreSQL server.
#include "DriverSetup.h"

#include "engine/ConnectionString.h"
#include "app/SessionFactory.h"
#include "engine/DbError.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace dbu;
using dbu::test::DriverSetup;

namespace {

void run(Session &s, const QString &text)
{
    s.setText(text);
    s.execute();
}

QString firstTextOf(Session &s, const QString &text)
{
    s.setText(text);
    s.open();
    const QString value = s.firstText();
    s.close();
    return value;
}

// The message of the DbError that f throws (empty, and a failure, if none).
template <typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const DbError &e) {
        return e.message();
    }
    ADD_FAILURE() << "no DbError";
    return {};
}

// What differs between the two databases.
struct Dialect {
    const char *name;
    bool postgres;
    // A trigger-like text with ":NEW" outside quotes, and the probe that reads
    // back the text as the database stored it.
    const char *triggerText;
    const char *storedTriggerProbe;
};

const Dialect sqlite{"SQLite", false,
                     "CREATE TRIGGER unit_numbering AFTER INSERT ON unit BEGIN\n"
                     "  UPDATE unit SET note = 'numbered' WHERE id = NEW.id; -- as :NEW.ID in Oracle\n"
                     "END",
                     "SELECT sql FROM sqlite_master WHERE name = 'unit_numbering'"};

const Dialect postgres{"PostgreSQL", true,
                       "CREATE FUNCTION unit_numbering() RETURNS trigger AS $$\n"
                       "BEGIN\n"
                       "  NEW.note := 'numbered'; -- as :NEW.NOTE in Oracle\n"
                       "  RETURN NEW;\n"
                       "END $$ LANGUAGE plpgsql",
                       "SELECT prosrc FROM pg_proc WHERE proname = 'unit_numbering'"};

// Names the test cases ".../SQLite", ".../PostgreSQL".
void PrintTo(const Dialect &dialect, std::ostream *out) { *out << dialect.name; }

// One fresh database per test: an SQLite file in a temp folder, or a schema
// of its own on the PostgreSQL server (the tests run in parallel).
class DriverSessionTest : public ::testing::TestWithParam<Dialect> {
protected:
    bool isPostgres() const { return GetParam().postgres; }

    void SetUp() override
    {
        const DriverSetup &setup = DriverSetup::get();
        const QString problem = isPostgres() ? setup.postgresProblem : setup.sqliteProblem;
        if (!problem.isEmpty())
            GTEST_FAIL() << problem.toStdString();
        if (isPostgres()) {
            m_schema = QStringLiteral("t_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
            m_session = connect();
            run(*m_session, QStringLiteral("CREATE SCHEMA ") + m_schema);
        } else {
            ASSERT_TRUE(m_dir.isValid());
            m_session = connect();
        }
        useSchema(*m_session);
        run(*m_session, QStringLiteral("CREATE TABLE unit (id INTEGER, type_report VARCHAR(40), note VARCHAR(40))"));
    }

    void TearDown() override
    {
        m_session.reset();
        if (isPostgres() && !m_schema.isEmpty() && DriverSetup::get().postgresProblem.isEmpty())
            run(*connect(), QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
    }

    std::unique_ptr<Session> connect() const
    {
        const DriverSetup &setup = DriverSetup::get();
        if (isPostgres())
            return openSession(buildConnectionString(QStringLiteral("MSDASQL.1"), setup.postgresPassword,
                                                     setup.postgresUser, setup.postgresConnectionText()));
        return openSession(buildConnectionString(QStringLiteral("MSDASQL.1"), QString(), QString(),
                                                 DriverSetup::sqliteConnectionText(m_dir.filePath("test.db"))));
    }

    // A second connection to the same database.
    std::unique_ptr<Session> connectAgain() const
    {
        std::unique_ptr<Session> s = connect();
        useSchema(*s);
        return s;
    }

    void useSchema(Session &s) const
    {
        if (isPostgres())
            run(s, QStringLiteral("SET search_path TO ") + m_schema);
    }

    Session &session() { return *m_session; }

private:
    QTemporaryDir m_dir;
    QString m_schema;
    std::unique_ptr<Session> m_session;
};

TEST_P(DriverSessionTest, OpenPositionsOnTheFirstRow)
{
    Session &s = session();
    run(s, QStringLiteral("INSERT INTO unit VALUES (1, 'Счётчик', NULL)"));
    run(s, QStringLiteral("INSERT INTO unit VALUES (2, 'Modem', 'x')"));

    s.setText(QStringLiteral("SELECT id, type_report, note FROM unit ORDER BY id"));
    s.open();
    EXPECT_TRUE(s.isOpen());
    EXPECT_FALSE(s.eof());
    EXPECT_EQ(s.firstInt(), 1);
    EXPECT_EQ(s.firstText(), QStringLiteral("1"));
    EXPECT_EQ(s.intByName(QStringLiteral("ID")), 1);
    EXPECT_EQ(s.textByName(QStringLiteral("Type_Report")), QStringLiteral("Счётчик"));
    EXPECT_EQ(s.textByName(QStringLiteral("NOTE")), QString());
    EXPECT_EQ(s.intByName(QStringLiteral("note")), 0);
    EXPECT_THROW(s.textByName(QStringLiteral("no_such_column")), DbError);
    // Counting must not move the result off its first row.
    EXPECT_EQ(s.rowCount(), 2);
    EXPECT_EQ(s.textByName(QStringLiteral("type_report")), QStringLiteral("Счётчик"));
    s.close();
    EXPECT_FALSE(s.isOpen());
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.firstInt(), 0);
    s.close(); // harmless twice

    s.setText(QStringLiteral("SELECT COUNT(*) FROM unit"));
    s.open();
    EXPECT_EQ(s.firstInt(), 2);
    EXPECT_EQ(s.rowCount(), 1);
}

TEST_P(DriverSessionTest, EmptyResultReadsAsZeroAndEmptyText)
{
    Session &s = session();
    s.setText(QStringLiteral("SELECT id, type_report FROM unit WHERE id < 0"));
    s.open();
    EXPECT_TRUE(s.isOpen());
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.firstInt(), 0);
    EXPECT_EQ(s.firstText(), QString());
    EXPECT_EQ(s.intByName(QStringLiteral("id")), 0);
    EXPECT_EQ(s.textByName(QStringLiteral("type_report")), QString());
    EXPECT_EQ(s.rowCount(), 0);
}

TEST_P(DriverSessionTest, ErrorsCarryTheDriversMessageAndTheSessionGoesOn)
{
    Session &s = session();
    const QString missing = errorOf([&] {
        s.setText(QStringLiteral("SELECT * FROM no_such_table"));
        s.open();
    });
    EXPECT_TRUE(missing.contains(QStringLiteral("no_such_table"))) << missing.toStdString();
    EXPECT_FALSE(missing.startsWith(QStringLiteral("QODBC"))) << missing.toStdString();
    EXPECT_FALSE(s.isOpen());

    const QString exists = errorOf([&] { run(s, QStringLiteral("CREATE TABLE unit (id INTEGER)")); });
    EXPECT_TRUE(exists.contains(QStringLiteral("unit"))) << exists.toStdString();

    // The held text stays after execute; the next statements work.
    run(s, QStringLiteral("INSERT INTO unit (id) VALUES (7)"));
    EXPECT_EQ(s.text(), QStringLiteral("INSERT INTO unit (id) VALUES (7)"));
    EXPECT_EQ(firstTextOf(s, QStringLiteral("SELECT id FROM unit")), QStringLiteral("7"));
}

TEST_P(DriverSessionTest, ParameterMarkersAreCheckedOnlyWhileCheckingIsOn)
{
    Session &s = session();
    const QString trigger = QString::fromUtf8(GetParam().triggerText);
    const QString stored = QString::fromUtf8(GetParam().storedTriggerProbe);

    s.setText(trigger);
    EXPECT_TRUE(errorOf([&] { s.execute(); }).contains(QStringLiteral("NEW")));
    s.setText(stored);
    s.open();
    EXPECT_TRUE(s.eof()) << "the text reached the database";

    s.setParamCheck(false);
    s.setText(trigger);
    s.execute();
    s.setParamCheck(true);
    EXPECT_TRUE(firstTextOf(s, stored).contains(QStringLiteral(":NEW."))) << "the text was changed on its way";
}

TEST_P(DriverSessionTest, EveryStatementTakesEffectAtOnce)
{
    Session &s = session();
    s.setText(QStringLiteral("SELECT COUNT(*) FROM unit"));
    s.open();
    EXPECT_EQ(s.firstInt(), 0);
    run(s, QStringLiteral("INSERT INTO unit (id) VALUES (1)"));
    EXPECT_FALSE(s.isOpen());

    // Nothing is committed anywhere: another connection sees the row now.
    const std::unique_ptr<Session> other = connectAgain();
    EXPECT_EQ(firstTextOf(*other, QStringLiteral("SELECT COUNT(*) FROM unit")), QStringLiteral("1"));
}

#ifdef _WIN32
// Under Wine: the build machine's SQLite ODBC driver through Wine's ODBC.
INSTANTIATE_TEST_SUITE_P(Drivers, DriverSessionTest, ::testing::Values(sqlite));
#else
INSTANTIATE_TEST_SUITE_P(Drivers, DriverSessionTest, ::testing::Values(sqlite, postgres));

class PostgresSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!setup.postgresProblem.isEmpty())
            GTEST_FAIL() << setup.postgresProblem.toStdString();
    }

    std::unique_ptr<Session> connect(const QString &provider, const QString &dataSource,
                                     const QString &password) const
    {
        return openSession(buildConnectionString(provider, password, setup.postgresUser, dataSource));
    }

    const DriverSetup &setup = DriverSetup::get();
};

TEST_F(PostgresSessionTest, ConnectsByDsnOrConnectionString)
{
    struct Route {
        QString provider, dataSource;
    };
    const Route routes[] = {
        {QStringLiteral("MSDASQL.1"), DriverSetup::postgresDsn()},
        {QStringLiteral("MSDASQL"), setup.postgresConnectionText()},
        // The default provider goes through ODBC on a Qt build without QOCI.
        {QStringLiteral("MSDAORA.1"), DriverSetup::postgresDsn()},
    };
    for (const Route &r : routes) {
        SCOPED_TRACE((r.provider + u' ' + r.dataSource).toStdString());
        const std::unique_ptr<Session> s = connect(r.provider, r.dataSource, setup.postgresPassword);
        EXPECT_EQ(firstTextOf(*s, QStringLiteral("SELECT current_user")), setup.postgresUser);
    }
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty()) << "a session left its connection behind";
}

TEST_F(PostgresSessionTest, FailedConnectGivesTheServersMessageWithoutThePassword)
{
    const QString wrong = QStringLiteral("wrong;pass}word");
    const QString refused = errorOf([&] { connect(QStringLiteral("MSDASQL.1"), DriverSetup::postgresDsn(), wrong); });
    EXPECT_TRUE(refused.contains(QStringLiteral("password authentication failed"))) << refused.toStdString();
    EXPECT_FALSE(refused.contains(QStringLiteral("pass}word")));

    const QString noDsn = errorOf([&] { connect(QStringLiteral("MSDASQL.1"), QStringLiteral("no_such_dsn"), wrong); });
    EXPECT_FALSE(noDsn.isEmpty());
    EXPECT_FALSE(noDsn.contains(QStringLiteral("pass}word")));

    EXPECT_TRUE(errorOf([&] { connect(QStringLiteral("SQLOLEDB.1"), DriverSetup::postgresDsn(), wrong); })
                    .contains(QStringLiteral("SQLOLEDB.1")));
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty()) << "a failed connect left its connection behind";
}

TEST_F(PostgresSessionTest, ServerDroppingTheConnectionFailsEveryStatementAfter)
{
    const std::unique_ptr<Session> victim =
        connect(QStringLiteral("MSDASQL.1"), DriverSetup::postgresDsn(), setup.postgresPassword);
    const QString pid = firstTextOf(*victim, QStringLiteral("SELECT pg_backend_pid()"));
    victim->setText(QStringLiteral("SELECT 1"));
    victim->open();

    const std::unique_ptr<Session> admin =
        connect(QStringLiteral("MSDASQL.1"), DriverSetup::postgresDsn(), setup.postgresPassword);
    // Waits (up to 10 s) until the backend is gone.
    EXPECT_EQ(firstTextOf(*admin, QStringLiteral("SELECT pg_terminate_backend(%1, 10000)").arg(pid)),
              QStringLiteral("1"));

    victim->setText(QStringLiteral("SELECT 2"));
    EXPECT_FALSE(errorOf([&] { victim->open(); }).isEmpty());
    EXPECT_FALSE(errorOf([&] { victim->open(); }).isEmpty());
    victim->setText(QStringLiteral("CREATE TABLE never_made (id INTEGER)"));
    EXPECT_FALSE(errorOf([&] { victim->execute(); }).isEmpty());
    EXPECT_EQ(victim->firstInt(), 0);
}

#endif

} // namespace
