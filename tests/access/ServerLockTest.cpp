// One upgrade per database on a real server: dbupdate install against the
// throwaway PostgreSQL server through psqlODBC, the upgrade lock held by
// this test or by another dbupdate. Each case has a database of its own.
// The upgrade's own probes fail on PostgreSQL; only the lock matters here.
#include "DriverSetup.h"

#include "access/ServerUpgradeLock.h"
#include "app/ShellTestSupport.h"
#include "app/SessionFactory.h"
#include "engine/ConnectionString.h"
#include "engine/DbError.h"
#include "support/Files.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

using namespace dbu;
using namespace dbu::test;

namespace {

void run(Session &s, const QString &text)
{
    s.setText(text);
    s.execute();
}

// A guard against a hang, not a measurement: polls until `done` holds.
bool eventually(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 90000)
            return false;
        QThread::msleep(100);
    }
    return true;
}

class ServerLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        const DriverSetup &setup = DriverSetup::get();
        if (!setup.postgresProblem.isEmpty())
            GTEST_FAIL() << setup.postgresProblem.toStdString();
        isolateConfigHome();
        m_database = QStringLiteral("lock_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        run(*open(QStringLiteral("postgres")), QStringLiteral("CREATE DATABASE ") + m_database);
        // Each written while it is the settings in use.
        for (std::optional<IsolatedSettings> *settings : {&m_settings, &m_otherSettings}) {
            settings->emplace();
            (*settings)->set({{QStringLiteral("oracle_provider"), QStringLiteral("MSDASQL.1")},
                              {QStringLiteral("User"), setup.postgresUser},
                              {QStringLiteral("DB"), dataSource(m_database)},
                              {QStringLiteral("Pass"), setup.postgresPassword},
                              {QStringLiteral("Key"), QStringLiteral("1")}});
        }
    }

    void TearDown() override
    {
        for (auto &p : m_processes) {
            p->kill();
            p->waitForFinished();
        }
        m_processes.clear();
        if (!m_database.isEmpty() && DriverSetup::get().postgresProblem.isEmpty())
            run(*open(QStringLiteral("postgres")), QStringLiteral("DROP DATABASE ") + m_database + " WITH (FORCE)");
    }

    static QString dataSource(const QString &database)
    {
        return DriverSetup::get().postgresConnectionText().replace(QStringLiteral("Database=postgres"),
                                                                   QStringLiteral("Database=") + database);
    }

    QString connectionString() const
    {
        const DriverSetup &setup = DriverSetup::get();
        return buildConnectionString(QStringLiteral("MSDASQL.1"), setup.postgresPassword, setup.postgresUser,
                                     dataSource(m_database));
    }

    static std::unique_ptr<Session> open(const QString &database)
    {
        const DriverSetup &setup = DriverSetup::get();
        return openSession(buildConnectionString(QStringLiteral("MSDASQL.1"), setup.postgresPassword,
                                                 setup.postgresUser, dataSource(database)));
    }
    std::unique_ptr<Session> open() const { return open(m_database); }

    // The lock, held from this test's own connection.
    std::unique_ptr<ServerUpgradeLock> holdLock() const
    {
        auto lock = std::make_unique<ServerUpgradeLock>(
            Backend::Odbc, connectionString(),
            LockHolder{QStringLiteral("WS-TEST"), QStringLiteral("tester"), QDateTime::currentDateTime()});
        std::optional<LockHolder> holder;
        EXPECT_TRUE(lock->tryTake(holder));
        return lock;
    }

    QString recordPath(const char *name) const { return m_settings->home() + u'/' + QLatin1String(name) + ".log"; }

    // A dbupdate as one workstation runs it; `other`: a second workstation,
    // with settings of its own.
    QProcess &start(const char *name, const QStringList &more = {}, bool other = false)
    {
        m_processes.push_back(
            startDbupdate(QStringList{QStringLiteral("install"), QStringLiteral("--log"), recordPath(name)} + more,
                          other ? *m_otherSettings : *m_settings));
        return *m_processes.back();
    }

    static int exitOf(QProcess &p)
    {
        if (!p.waitForFinished(120000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }

    QString record(const char *name) const { return QString::fromUtf8(fileBytes(recordPath(name))); }

    std::optional<IsolatedSettings> m_settings;
    std::optional<IsolatedSettings> m_otherSettings;
    QString m_database;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ServerLock, ARunWaitsNamingTheHolderAndGoesOnOnceReleased)
{
    std::unique_ptr<ServerUpgradeLock> lock = holdLock();
    QProcess &waiting = start("waiting", {QStringLiteral("--wait"), QStringLiteral("5")});
    const QString since = QDateTime::currentDateTime().toString(QStringLiteral("HH:"));
    ASSERT_TRUE(eventually([&] { return record("waiting").contains("waiting: the database is being upgraded"); }))
        << record("waiting").toStdString();
    const QString text = record("waiting");
    EXPECT_TRUE(text.contains("waiting: the database is being upgraded from WS-TEST since " + since)) << text.toStdString();
    EXPECT_FALSE(text.contains("upgrade lock taken"));
    EXPECT_FALSE(text.contains("\nopen ")) << "nothing is sent on the run's session while it waits";

    lock->release();
    const int code = exitOf(waiting);
    const QString after = record("waiting");
    EXPECT_NE(code, 5) << after.toStdString();
    EXPECT_GT(after.indexOf("upgrade lock taken"), after.indexOf("waiting: ")) << after.toStdString();
    EXPECT_TRUE(after.contains("run started"));
    EXPECT_TRUE(after.contains("upgrade lock released"));
}

TEST_F(ServerLock, NoWaitEndsAtOnceWithFiveAndNothingSent)
{
    std::unique_ptr<ServerUpgradeLock> lock = holdLock();
    QProcess &refused = start("refused", {QStringLiteral("--wait"), QStringLiteral("0")});
    EXPECT_EQ(exitOf(refused), 5);
    const QString text = record("refused");
    const QString output = QString::fromUtf8(refused.readAll());
    EXPECT_TRUE(text.contains("no run: the database is busy with another upgrade")) << text.toStdString();
    EXPECT_TRUE(output.contains("the database is busy with another upgrade, exit code 5")) << output.toStdString();
    EXPECT_FALSE(text.contains("\nopen ") || text.contains("\nexec ")) << text.toStdString();
    EXPECT_FALSE(text.contains("waiting: "));
}

TEST_F(ServerLock, ARehearsalWaitsForNoneAndNotesTheLockHeld)
{
    std::unique_ptr<ServerUpgradeLock> lock = holdLock();
    QProcess &rehearsal = start("plan", {QStringLiteral("--rehearse")});
    // The snapshot itself fails on PostgreSQL, which has no USER_ views.
    EXPECT_NE(exitOf(rehearsal), 5);
    const QString text = record("plan");
    EXPECT_TRUE(text.contains("\nsnapshot: the upgrade lock is held by WS-TEST (tester) since ")) << text.toStdString();
    EXPECT_FALSE(text.contains("waiting: ") || text.contains("upgrade lock taken")) << text.toStdString();
}

TEST_F(ServerLock, AKilledHolderLetsTheWaitingRunGoOn)
{
    // The first run's first probe waits on a table this test keeps locked,
    // so that it holds the upgrade lock until it is killed.
    std::unique_ptr<Session> blocker = open();
    run(*blocker, QStringLiteral("CREATE TABLE type_unit (type_id INTEGER, name VARCHAR(50))"));
    run(*blocker, QStringLiteral("BEGIN"));
    run(*blocker, QStringLiteral("LOCK TABLE type_unit IN ACCESS EXCLUSIVE MODE"));
    QProcess &holder = start("holder");
    ASSERT_TRUE(eventually([&] { return record("holder").contains("upgrade lock taken"); }))
        << record("holder").toStdString();

    QProcess &waiting = start("waiting", {QStringLiteral("--wait"), QStringLiteral("5")}, true);
    ASSERT_TRUE(eventually([&] { return record("waiting").contains("waiting: the database is being upgraded from "); }))
        << record("waiting").toStdString();
    EXPECT_TRUE(record("waiting").contains(QSysInfo::machineHostName())) << record("waiting").toStdString();

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    holder.waitForFinished();
    ASSERT_TRUE(eventually([&] { return record("waiting").contains("upgrade lock taken"); }))
        << record("waiting").toStdString();
    run(*blocker, QStringLiteral("ROLLBACK"));
    EXPECT_NE(exitOf(waiting), 5) << record("waiting").toStdString();
}

TEST_F(ServerLock, ALostLockConnectionIsAnErrorNotAWait)
{
    std::unique_ptr<ServerUpgradeLock> lock = holdLock();
    QProcess &waiting = start("waiting", {QStringLiteral("--wait"), QStringLiteral("5")});
    ASSERT_TRUE(eventually([&] { return record("waiting").contains("waiting: "); })) << record("waiting").toStdString();
    // The waiting run's lock connection: the newest of its two, both idle
    // (this test's own is idle in its transaction).
    std::unique_ptr<Session> admin = open();
    ASSERT_TRUE(eventually([&] {
        admin->setText(QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM (SELECT pid FROM pg_stat_activity WHERE "
                                      "datname = current_database() AND pid <> pg_backend_pid() AND state = 'idle' "
                                      "ORDER BY backend_start DESC LIMIT 1) AS newest"));
        admin->open();
        const bool ended = admin->firstInt() > 0;
        admin->close();
        return ended;
    }));
    EXPECT_EQ(exitOf(waiting), 2) << record("waiting").toStdString();
    const QString text = record("waiting");
    EXPECT_TRUE(text.contains("aborted: The upgrade lock")) << text.toStdString();
    EXPECT_FALSE(text.contains("upgrade lock taken"));
}

} // namespace
