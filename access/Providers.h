#pragma once

#include "engine/ConnectionString.h"
#include "OracleOdbcRoute.h"

#include <QString>

namespace dbu {

// The backend a provider name selects. OracleOdbc: ODBC to an Oracle net
// service name (see oracleOdbcRoute).
enum class Backend { Emulator, Odbc, OracleOdbc, Oci };

// Emulator: the embedded stand-in. MSDASQL, MSDASQL.<n>: ODBC. MSDAORA,
// OraOLEDB.Oracle (with a version suffix or without): OCI when the Qt build
// has it, else OracleOdbc. Letter case is ignored, as Windows does for provider
// names. Throws DbError for any other provider.
Backend backendForProvider(const QString &provider, bool ociAvailable);

// What a Qt SQL connection is opened with.
struct SqlConnectionSetup {
    QString driver;       // the Qt SQL driver: QODBC or QOCI
    QString databaseName; // ODBC: the whole connection string; OCI: the net service name
    QString userName;     // OCI only: ODBC carries the user in the connection string
    QString password;     // OCI only, as above
    QString description;  // which way, for the run record; the password masked
};

// The Qt SQL connection setup for an ODBC, OracleOdbc or OCI backend;
// OracleOdbc asks the listing what exists.
SqlConnectionSetup sqlConnectionSetup(Backend backend, const ConnectionAttributes &attributes,
                                      const OdbcListing &listing = driverManagerListing());

} // namespace dbu
