#include "Providers.h"

#include "OdbcConnectionString.h"
#include "engine/DbError.h"

namespace dbu {

namespace {

// The name itself, or the name with a version suffix ("MSDAORA.1").
bool isProvider(const QString &provider, QLatin1String name)
{
    if (!provider.startsWith(name, Qt::CaseInsensitive))
        return false;
    return provider.size() == name.size() || provider[name.size()] == u'.';
}

} // namespace

Backend backendForProvider(const QString &provider, bool ociAvailable)
{
    if (provider.compare(QLatin1String("Emulator"), Qt::CaseInsensitive) == 0)
        return Backend::Emulator;
    if (isProvider(provider, QLatin1String("MSDASQL")))
        return Backend::Odbc;
    if (isProvider(provider, QLatin1String("MSDAORA")) || isProvider(provider, QLatin1String("OraOLEDB.Oracle")))
        return ociAvailable ? Backend::Oci : Backend::OracleOdbc;
    throw DbError(QStringLiteral("Unknown provider \"%1\": the supported providers are MSDASQL (ODBC), "
                                 "MSDAORA and OraOLEDB.Oracle (Oracle) and Emulator")
                      .arg(provider));
}

SqlConnectionSetup sqlConnectionSetup(Backend backend, const ConnectionAttributes &attributes,
                                      const OdbcListing &listing)
{
    const auto odbc = [](const OdbcRoute &route) {
        return SqlConnectionSetup{QStringLiteral("QODBC"), qodbcDatabaseName(route.connectionString), QString(),
                                  QString(), route.description};
    };
    switch (backend) {
    case Backend::Odbc:
        return odbc(odbcRoute(attributes));
    case Backend::OracleOdbc:
        return odbc(oracleOdbcRoute(attributes, listing));
    case Backend::Oci:
        return {QStringLiteral("QOCI"), attributes.dataSource, attributes.user, attributes.password,
                QStringLiteral("Oracle client (Qt QOCI), net service name \"%1\"").arg(attributes.dataSource)};
    case Backend::Emulator:
        break;
    }
    throw DbError(QStringLiteral("The embedded stand-in is not reached through Qt SQL"));
}

} // namespace dbu
