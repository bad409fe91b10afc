#pragma once

#include "engine/ConnectionString.h"
#include "OdbcDriverManager.h"
#include "engine/DbError.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace dbu {

// What the ODBC driver manager lists, asked only when needed.
struct OdbcListing {
    std::function<QList<OdbcDataSource>()> dataSources;
    std::function<QStringList()> drivers;
};

// The listing of the driver manager this program uses.
OdbcListing driverManagerListing();

// An ODBC connection string and, for the run record, which way it takes, the
// password masked.
struct OdbcRoute {
    QString connectionString;
    QString description;
};

// Today's way for MSDASQL: Data Source is a whole ODBC connection string
// when it holds '=', else a DSN name. Nothing is looked up.
OdbcRoute odbcRoute(const ConnectionAttributes &attributes);

// The way to an Oracle net service name (MSDAORA…, OraOLEDB.Oracle… without
// QOCI), the first that exists: Data Source holding '=' is a whole ODBC
// connection string; a DSN of that name; else no DSN, through Oracle's own
// driver (the newest "Oracle in <home>") with DBQ=, else through
// "Microsoft ODBC for Oracle" with SERVER=. UID and PWD as odbcConnectionString
// adds them. Throws DbError, saying what was looked for and what to install,
// when there is none.
OdbcRoute oracleOdbcRoute(const ConnectionAttributes &attributes, const OdbcListing &listing);

// Why a connection by this ODBC connection string failed, where the driver
// manager's listing tells it: a DRIVER= it does not list, or a DSN= it does
// not know (or whose driver it does not list) is DbCause::DriverMissing;
// anything else Unknown.
DbCause odbcFailureCause(const QString &odbcConnectionString, const OdbcListing &listing);

// Of the "Oracle in <home>" drivers in the list, the newest; empty when there
// is none. Newest: the home name's numbers read as a version, the first being
// the release (OraClient19Home1 is 19.1, instantclient_21_3 is 21.3,
// OraClient11g_home1 is 11.1; homes before release 10 ran the release's digits
// together: OraHome92 is 9.2); a home without a number is the oldest; of equal
// versions, the one listed first.
QString newestOracleDriver(const QStringList &drivers);

} // namespace dbu
