#pragma once

#include <QString>

namespace dbu {

// One ODBC attribute value: as it stands, or between braces (a '}' inside
// doubled) when it holds a character with a meaning in connection strings
// or outer blanks.
QString odbcValue(const QString &value);

// The value between braces, a '}' inside doubled: how a DRIVER= name is
// written whatever it holds.
QString odbcBraced(const QString &value);

// The ODBC connection string for a Data Source with a user and password. A
// Data Source holding '=' is itself a connection string; otherwise it is a
// DSN name. UID and PWD are added when not empty (an empty one leaves the
// DSN's own setting in force).
QString odbcConnectionString(const QString &dataSource, const QString &user, const QString &password);

// The value of one attribute of an ODBC connection string (keyword matched
// without regard to case, braces taken off); empty when it is not there.
QString odbcAttribute(const QString &odbcConnectionString, const QString &keyword);

// What to give QSqlDatabase::setDatabaseName() so that the Qt ODBC driver
// passes exactly this connection string to the driver manager: the Qt driver
// puts "DSN=" in front of a text that names no DRIVER= or SERVER=, and
// "FILEDSN=" in front of one that contains ".dsn". Throws DbError when the
// string cannot get through unchanged; the message never quotes it.
QString qodbcDatabaseName(const QString &odbcConnectionString);

// The connection string the driver manager receives for a name given to
// setDatabaseName(): the inverse of qodbcDatabaseName.
QString odbcConnectionStringOf(const QString &qodbcDatabaseName);

} // namespace dbu
