#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace dbu {

// One data source the ODBC driver manager knows (user or system).
struct OdbcDataSource {
    QString name;
    QString driver; // the driver's name, as SQLDrivers lists it
};

// What the driver manager lists: SQLDataSources and SQLDrivers, in its own
// order. Throws DbError when the driver manager cannot be used at all.
QList<OdbcDataSource> odbcDataSources();
QStringList odbcDrivers();

// The driver file and version that an open ODBC connection loaded
// (SQLGetInfo), as "sqlite3odbc.so 0.9998"; empty when the driver does not
// say. connectionHandle is the connection's SQLHDBC.
QString odbcDriverFile(void *connectionHandle);

// The SQLSTATE of the first diagnostic record a statement handle (SQLHSTMT)
// holds after a failure, as "55P03"; empty when there is none.
QString odbcStatementState(void *statementHandle);

} // namespace dbu
