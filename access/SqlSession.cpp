#include "SqlSession.h"

#include "engine/DbError.h"

#include <QSqlRecord>

namespace dbu {

SqlSession::SqlSession(Backend backend) : m_backend(backend) {}

SqlSession::~SqlSession() { disconnect(); }

void SqlSession::connect(const QString &connectionString)
{
    disconnect();
    m_connection.open(m_backend, connectionString);
    m_description = m_connection.description();
    m_query.emplace(newStatement());
}

QSqlQuery SqlSession::newStatement() const
{
    QSqlQuery query(m_connection.database());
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
    m_connection.close();
}

void SqlSession::doOpen(const QString &text)
{
    QSqlQuery &query = statement();
    m_onRow = false;
    m_rowCount.reset();
    m_openText = text;
    if (!query.exec(text))
        throw sqlError(query.lastError());
    m_onRow = query.next();
    if (!m_onRow && query.lastError().isValid()) {
        const DbError error = sqlError(query.lastError());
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
        throw sqlError(error);
}

bool SqlSession::doEof() { return !m_onRow; }

void SqlSession::doNext()
{
    QSqlQuery &query = statement();
    m_onRow = query.next();
    if (!m_onRow && query.lastError().isValid())
        throw sqlError(query.lastError());
}

// The Qt ODBC driver cannot tell the size of a forward-only result, so the
// count is taken by a second pass: the same text on a second statement,
// stepped through to its end. Only the identity record's probe asks for it.
std::int64_t SqlSession::doRowCount()
{
    if (!m_rowCount) {
        QSqlQuery counter = newStatement();
        if (!counter.exec(m_openText))
            throw sqlError(counter.lastError());
        std::int64_t rows = 0;
        while (counter.next())
            ++rows;
        if (counter.lastError().isValid())
            throw sqlError(counter.lastError());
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
