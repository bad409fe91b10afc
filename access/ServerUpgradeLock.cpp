#include "ServerUpgradeLock.h"

#include "OdbcDriverManager.h"
#include "engine/DbError.h"

#include <QSqlQuery>
#include <QSqlResult>

#include <initializer_list>

namespace dbu {

namespace {

// Types and statements that Oracle and PostgreSQL both take.
const QString createTable = QStringLiteral(
    "CREATE TABLE DBUPDATE_LOCK (LOCK_ID INTEGER NOT NULL PRIMARY KEY, WORKSTATION VARCHAR(100), "
    "DB_USER VARCHAR(100), STARTED VARCHAR(30))");
const QString countRows = QStringLiteral("SELECT COUNT(*) FROM DBUPDATE_LOCK WHERE LOCK_ID IN (1, 2)");
const QString lockRow = QStringLiteral("SELECT LOCK_ID FROM DBUPDATE_LOCK WHERE LOCK_ID = 1 FOR UPDATE NOWAIT");
const QString readHolder =
    QStringLiteral("SELECT WORKSTATION, DB_USER, STARTED FROM DBUPDATE_LOCK WHERE LOCK_ID = 2");
const QString writeHolder =
    QStringLiteral("UPDATE DBUPDATE_LOCK SET WORKSTATION = ?, DB_USER = ?, STARTED = ? WHERE LOCK_ID = 2");
const QString startedFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A failed statement: its message, and over ODBC its SQLSTATE.
struct Failure {
    QString message;
    QString state;

    // Oracle's code in the message, or PostgreSQL's SQLSTATE.
    bool is(std::initializer_list<const char *> codes) const
    {
        for (const char *code : codes)
            if (state == QLatin1String(code) || message.contains(QLatin1String(code)))
                return true;
        return false;
    }
};

Failure failureOf(const QSqlQuery &query, bool odbc)
{
    Failure f{sqlError(query.lastError()).message(), {}};
    if (odbc) {
        if (void *const handle = nativeHandle(query.result()->handle()))
            f.state = odbcStatementState(handle);
    }
    return f;
}

DbError lockError(const Failure &f)
{
    return DbError(QStringLiteral("The upgrade lock (table DBUPDATE_LOCK) could not be taken: ") + f.message);
}

} // namespace

ServerUpgradeLock::ServerUpgradeLock(Backend backend, QString connectionString, LockHolder self)
    : m_backend(backend), m_connectionString(std::move(connectionString)), m_self(std::move(self))
{
}

ServerUpgradeLock::~ServerUpgradeLock() { release(); }

void ServerUpgradeLock::prepare()
{
    QSqlQuery query(m_lock.database());
    const auto count = [&]() -> std::optional<int> {
        if (!query.exec(countRows) || !query.next())
            return std::nullopt;
        const int rows = query.value(0).toInt();
        query.finish();
        return rows;
    };
    std::optional<int> rows = count();
    if (!rows) {
        // Another run making it at the same moment is no failure.
        if (!query.exec(createTable) && !failureOf(query, m_lock.odbc()).is({"ORA-00955", "42P07"}))
            throw lockError(failureOf(query, m_lock.odbc()));
        rows = count();
        if (!rows)
            throw lockError(failureOf(query, m_lock.odbc()));
    }
    if (*rows < 2) {
        for (const char *id : {"1", "2"}) {
            if (!query.exec(QStringLiteral("INSERT INTO DBUPDATE_LOCK (LOCK_ID) VALUES (%1)").arg(QLatin1String(id))) &&
                !failureOf(query, m_lock.odbc()).is({"ORA-00001", "23505"}))
                throw lockError(failureOf(query, m_lock.odbc()));
        }
    }
    m_prepared = true;
}

bool ServerUpgradeLock::tryTake(std::optional<LockHolder> &holderFound)
{
    if (m_held)
        return true;
    if (!m_lock.isOpen())
        m_lock.open(m_backend, m_connectionString);
    if (!m_prepared)
        prepare();
    QSqlDatabase &db = m_lock.database();
    if (!db.transaction())
        throw DbError(QStringLiteral("The upgrade lock needs a transaction, which the connection refused: ") +
                      sqlError(db.lastError()).message());
    QSqlQuery query(db);
    if (!query.exec(lockRow)) {
        const Failure f = failureOf(query, m_lock.odbc());
        query.finish();
        db.rollback();
        if (!f.is({"ORA-00054", "55P03"}))
            throw lockError(f);
        holderFound = holder();
        return false;
    }
    const bool row = query.next();
    query.finish();
    if (!row) {
        db.rollback();
        throw DbError(QStringLiteral("The upgrade lock's row is missing from the table DBUPDATE_LOCK"));
    }
    m_held = true;
    announce();
    return true;
}

std::optional<LockHolder> ServerUpgradeLock::holder()
{
    QSqlQuery query(m_lock.database());
    if (!query.exec(readHolder) || !query.next())
        return std::nullopt;
    LockHolder h{query.value(0).toString(), query.value(1).toString(),
                 QDateTime::fromString(query.value(2).toString(), startedFormat)};
    query.finish();
    if (h.workstation.isEmpty())
        return std::nullopt;
    return h;
}

void ServerUpgradeLock::announce()
{
    // Bound values: the names reach the database as data, whatever they hold.
    // Should this fail, the lock holds all the same; a waiting run then
    // names no holder, or the one before.
    try {
        SqlConnection shortLived;
        shortLived.open(m_backend, m_connectionString);
        QSqlQuery query(shortLived.database());
        if (query.prepare(writeHolder)) {
            query.addBindValue(m_self.workstation.left(100));
            query.addBindValue(m_self.user.left(100));
            query.addBindValue(m_self.since.toString(startedFormat));
            query.exec();
        }
        query.finish();
    } catch (const DbError &) {
    }
}

bool ServerUpgradeLock::heldElsewhere(std::optional<LockHolder> &holderFound)
{
    if (m_held)
        return false;
    m_lock.open(m_backend, m_connectionString);
    QSqlDatabase &db = m_lock.database();
    bool held = false;
    if (db.transaction()) {
        QSqlQuery query(db);
        // A missing table is no lock held.
        held = !query.exec(lockRow) && failureOf(query, m_lock.odbc()).is({"ORA-00054", "55P03"});
        query.finish();
        db.rollback();
        if (held)
            holderFound = holder();
    }
    m_lock.close();
    return held;
}

void ServerUpgradeLock::release()
{
    if (m_lock.isOpen()) {
        if (m_held)
            m_lock.database().rollback();
        m_lock.close();
    }
    m_held = false;
}

} // namespace dbu
