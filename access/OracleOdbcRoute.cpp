#include "OracleOdbcRoute.h"

#include "OdbcConnectionString.h"
#include "engine/DbError.h"

#include <QRegularExpression>

#include <optional>

namespace dbu {

namespace {

const QLatin1String oracleDriverPrefix("Oracle in ");
const QLatin1String microsoftDriver("Microsoft ODBC for Oracle");

// The home's numbers as a version; see newestOracleDriver.
QList<qint64> homeVersion(const QString &home)
{
    static const QRegularExpression number(QStringLiteral("\\d{1,9}"));
    QList<qint64> version;
    for (const QRegularExpressionMatch &m : number.globalMatch(home))
        version.append(m.captured().toLongLong());
    // No release reached 70: a first number from 70 to 99 is 7.x to 9.x.
    if (!version.isEmpty() && version.front() >= 70 && version.front() <= 99) {
        const qint64 run = version.front();
        version.front() = run / 10;
        version.insert(1, run % 10);
    }
    return version;
}

OdbcRoute described(const QString &way, const QString &connectionString)
{
    return {connectionString, way + QStringLiteral(": ") + maskedPasswords(connectionString)};
}

// DRIVER={driver};<keyword>=<Data Source>, then UID and PWD.
QString driverConnectionString(const QString &driver, const QString &keyword, const ConnectionAttributes &a)
{
    return odbcConnectionString(QStringLiteral("DRIVER=") + odbcBraced(driver) + u';' + keyword + u'=' +
                                    odbcValue(a.dataSource),
                                a.user, a.password);
}

std::optional<OdbcDataSource> dataSourceNamed(const QString &name, const QList<OdbcDataSource> &sources)
{
    for (const OdbcDataSource &s : sources) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return s;
    }
    return std::nullopt;
}

QString noRouteMessage(const QString &dataSource, const QStringList &drivers)
{
    const QString bits = sizeof(void *) == 4 ? QStringLiteral("32") : QStringLiteral("64");
    const QString found = drivers.isEmpty()
                              ? QStringLiteral("no ODBC driver is installed")
                              : QStringLiteral("the ODBC drivers installed: %1").arg(drivers.join(QStringLiteral(", ")));
    return QStringLiteral("Cannot connect to the database \"%1\" through ODBC: there is no ODBC data source named "
                          "\"%1\" and no ODBC driver for Oracle (\"Oracle in …\", \"%2\"); %3. Install the %4-bit "
                          "Oracle ODBC driver (this program is %4-bit), which comes with the Oracle client the "
                          "metering application uses, or create a %4-bit ODBC data source named \"%1\".")
        .arg(dataSource, microsoftDriver, found, bits);
}

} // namespace

OdbcListing driverManagerListing()
{
    return {odbcDataSources, odbcDrivers};
}

OdbcRoute odbcRoute(const ConnectionAttributes &a)
{
    const QString text = odbcConnectionString(a.dataSource, a.user, a.password);
    if (a.dataSource.contains(u'='))
        return described(QStringLiteral("ODBC connection string from Data Source"), text);
    return described(QStringLiteral("ODBC data source \"%1\"").arg(a.dataSource), text);
}

OdbcRoute oracleOdbcRoute(const ConnectionAttributes &a, const OdbcListing &listing)
{
    if (a.dataSource.contains(u'='))
        return odbcRoute(a);
    if (const std::optional<OdbcDataSource> dsn = dataSourceNamed(a.dataSource, listing.dataSources()))
        return described(QStringLiteral("ODBC data source \"%1\" (driver %2)").arg(a.dataSource, dsn->driver),
                         odbcConnectionString(a.dataSource, a.user, a.password));

    const QStringList drivers = listing.drivers();
    if (const QString oracle = newestOracleDriver(drivers); !oracle.isEmpty())
        return described(QStringLiteral("ODBC driver \"%1\", no data source").arg(oracle),
                         driverConnectionString(oracle, QStringLiteral("DBQ"), a));
    for (const QString &driver : drivers) {
        if (driver.compare(microsoftDriver, Qt::CaseInsensitive) == 0)
            return described(QStringLiteral("ODBC driver \"%1\", no data source").arg(driver),
                             driverConnectionString(driver, QStringLiteral("SERVER"), a));
    }
    throw DbError(noRouteMessage(a.dataSource, drivers), DbCause::DriverMissing);
}

DbCause odbcFailureCause(const QString &odbcConnectionString, const OdbcListing &listing)
{
    try {
        const auto listed = [&](const QString &driver) {
            return listing.drivers().contains(driver, Qt::CaseInsensitive);
        };
        if (const QString driver = odbcAttribute(odbcConnectionString, QStringLiteral("DRIVER")); !driver.isEmpty())
            return listed(driver) ? DbCause::Unknown : DbCause::DriverMissing;
        // A SERVER= or a file DSN without a driver: the driver manager's own affair.
        if (!odbcAttribute(odbcConnectionString, QStringLiteral("SERVER")).isEmpty() ||
            !odbcAttribute(odbcConnectionString, QStringLiteral("FILEDSN")).isEmpty())
            return DbCause::Unknown;
        const std::optional<OdbcDataSource> dsn =
            dataSourceNamed(odbcAttribute(odbcConnectionString, QStringLiteral("DSN")), listing.dataSources());
        return dsn && (dsn->driver.isEmpty() || listed(dsn->driver)) ? DbCause::Unknown : DbCause::DriverMissing;
    } catch (const DbError &) {
        // No listing at all: no driver manager to ask.
        return DbCause::DriverMissing;
    }
}

QString newestOracleDriver(const QStringList &drivers)
{
    QString newest;
    std::optional<QList<qint64>> newestVersion;
    for (const QString &driver : drivers) {
        if (!driver.startsWith(oracleDriverPrefix, Qt::CaseInsensitive))
            continue;
        const QList<qint64> version = homeVersion(driver.mid(oracleDriverPrefix.size()));
        if (!newestVersion || *newestVersion < version) {
            newest = driver;
            newestVersion = version;
        }
    }
    return newest;
}

} // namespace dbu
