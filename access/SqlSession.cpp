#include "SqlSession.h"

#include "OdbcConnectionString.h"
#include "OdbcDriverManager.h"
#include "OracleOdbcRoute.h"
#include "engine/DbError.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <atomic>

namespace dbu {

namespace {

// The driver's own message as it comes; Qt's summary ("QODBC: Unable to
// execute statement") only when the driver gave none.
DbError errorFrom(const QSqlError &error)
{
    QString message = error.databaseText();
    while (!message.isEmpty() && message.back().isSpace())
        message.chop(1);
    if (message.isEmpty())
        message = error.driverText();
    if (message.isEmpty())
        message = QStringLiteral("The statement failed and the database driver gave no message");
    return DbError(message);
}

// The file and version of the driver an open QODBC connection loaded.
QString loadedOdbcDriver(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void *>())
        return {};
    return odbcDriverFile(*static_cast<void *const *>(handle.constData()));
}

QString uniqueConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("dbu-session-%1").arg(++counter);
}

} // namespace

SqlSession::SqlSession(Backend backend) : m_backend(backend) {}

SqlSession::~SqlSession() { disconnect(); }

void SqlSession::connect(const QString &connectionString)
{
    disconnect();
    const SqlConnectionSetup setup = sqlConnectionSetup(m_backend, connectionAttributes(connectionString));
    if (!QSqlDatabase::isDriverAvailable(setup.driver))
        throw DbError(QStringLiteral("The Qt SQL driver %1 is not installed").arg(setup.driver), DbCause::DriverMissing);

    m_connectionName = uniqueConnectionName();
    m_db = QSqlDatabase::addDatabase(setup.driver, m_connectionName);
    m_db->setDatabaseName(setup.databaseName);
    m_db->setUserName(setup.userName);
    m_db->setPassword(setup.password);
    const bool opened = m_db->open();
    // The ODBC connection string holds the password: keep it no longer than
    // the connect needs it.
    m_db->setDatabaseName(QString());
    m_db->setPassword(QString());
    if (!opened) {
        DbError error = errorFrom(m_db->lastError());
        disconnect();
        const DbCause cause = setup.driver == QLatin1String("QODBC")
                                  ? odbcFailureCause(odbcConnectionStringOf(setup.databaseName), driverManagerListing())
                                  : DbCause::Unknown;
        // Where the program chose the way, or what it asked for is not
        // there, the failure says which way it tried.
        const bool sayWay = m_backend == Backend::OracleOdbc || cause == DbCause::DriverMissing;
        const QString tried = sayWay ? QStringLiteral(" (tried: ") + setup.description + u')' : QString();
        throw DbError(error.message() + tried, cause);
    }
    m_description = setup.description;
    if (setup.driver == QLatin1String("QODBC")) {
        if (const QString file = loadedOdbcDriver(*m_db); !file.isEmpty())
            m_description += QStringLiteral("; driver file ") + file;
    }
    m_query.emplace(newStatement());
}

QSqlQuery SqlSession::newStatement() const
{
    QSqlQuery query(*m_db);
    // A probe must cost what one row costs: no scrollable cursor, no cache.
    query.setForwardOnly(true);
    // Numbers as the database writes them (NUMBER is exact, a double is not).
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return query;
}

QSqlQuery &SqlSession::statement()
{
    if (!m_query)
        throw DbError(QStringLiteral("The database session is not connected"));
    return *m_query;
}

void SqlSession::disconnect()
{
    m_description.clear();
    m_onRow = false;
    m_rowCount.reset();
    m_query.reset();
    if (!m_db)
        return;
    m_db->close();
    m_db.reset();
    // Only after the last handle on the connection is gone.
    QSqlDatabase::removeDatabase(m_connectionName);
}

void SqlSession::doOpen(const QString &text)
{
    QSqlQuery &query = statement();
    m_onRow = false;
    m_rowCount.reset();
    m_openText = text;
    if (!query.exec(text))
        throw errorFrom(query.lastError());
    m_onRow = query.next();
    if (!m_onRow && query.lastError().isValid()) {
        const DbError error = errorFrom(query.lastError());
        query.finish();
        throw error;
    }
}

void SqlSession::doClose()
{
    m_onRow = false;
    m_rowCount.reset();
    if (m_query)
        m_query->finish();
}

void SqlSession::doExecute(const QString &text)
{
    QSqlQuery &query = statement();
    const bool ok = query.exec(text);
    const QSqlError error = query.lastError();
    // A statement that returns rows must not keep its cursor (and with it,
    // on some drivers, a transaction) open.
    query.finish();
    if (!ok)
        throw errorFrom(error);
}

bool SqlSession::doEof() { return !m_onRow; }

void SqlSession::doNext()
{
    QSqlQuery &query = statement();
    m_onRow = query.next();
    if (!m_onRow && query.lastError().isValid())
        throw errorFrom(query.lastError());
}

// The Qt ODBC driver cannot tell the size of a forward-only result, so the
// count is taken by a second pass: the same text on a second statement,
// stepped through to its end. Only the identity record's probe asks for it.
std::int64_t SqlSession::doRowCount()
{
    if (!m_rowCount) {
        QSqlQuery counter = newStatement();
        if (!counter.exec(m_openText))
            throw errorFrom(counter.lastError());
        std::int64_t rows = 0;
        while (counter.next())
            ++rows;
        if (counter.lastError().isValid())
            throw errorFrom(counter.lastError());
        m_rowCount = rows;
    }
    return *m_rowCount;
}

Session::Value SqlSession::doValue(int column)
{
    QSqlQuery &query = statement();
    if (column < 0 || column >= query.record().count())
        throw DbError(QStringLiteral("The result has no column %1").arg(column + 1));
    const QVariant value = query.value(column);
    if (query.isNull(column))
        return {};
    return {false, value.toString()};
}

Session::Value SqlSession::doValueByName(const QString &column)
{
    const QSqlRecord record = statement().record();
    for (int i = 0; i < record.count(); ++i) {
        if (record.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return doValue(i);
    }
    throw DbError(QStringLiteral("The result has no column \"%1\"").arg(column));
}

} // namespace dbu
