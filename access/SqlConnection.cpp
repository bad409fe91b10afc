#include "SqlConnection.h"

#include "OdbcConnectionString.h"
#include "OdbcDriverManager.h"
#include "OracleOdbcRoute.h"
#include "engine/ConnectionString.h"
#include "engine/DbError.h"

#include <QSqlDriver>
#include <QVariant>

#include <atomic>

namespace dbu {

namespace {

// The file and version of the driver an open QODBC connection loaded.
QString loadedOdbcDriver(const QSqlDatabase &db)
{
    void *const handle = nativeHandle(db.driver()->handle());
    return handle ? odbcDriverFile(handle) : QString();
}

QString uniqueConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("dbu-session-%1").arg(++counter);
}

} // namespace

void *nativeHandle(const QVariant &handle)
{
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<void *>())
        return nullptr;
    return *static_cast<void *const *>(handle.constData());
}

DbError sqlError(const QSqlError &error)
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

void SqlConnection::open(Backend backend, const QString &connectionString)
{
    close();
    const SqlConnectionSetup setup = sqlConnectionSetup(backend, connectionAttributes(connectionString));
    if (!QSqlDatabase::isDriverAvailable(setup.driver))
        throw DbError(QStringLiteral("The Qt SQL driver %1 is not installed").arg(setup.driver), DbCause::DriverMissing);

    m_name = uniqueConnectionName();
    m_db = QSqlDatabase::addDatabase(setup.driver, m_name);
    m_db->setDatabaseName(setup.databaseName);
    m_db->setUserName(setup.userName);
    m_db->setPassword(setup.password);
    const bool opened = m_db->open();
    // The ODBC connection string holds the password: keep it no longer than
    // the connect needs it.
    m_db->setDatabaseName(QString());
    m_db->setPassword(QString());
    if (!opened) {
        const DbError error = sqlError(m_db->lastError());
        close();
        const DbCause cause = setup.driver == QLatin1String("QODBC")
                                  ? odbcFailureCause(odbcConnectionStringOf(setup.databaseName), driverManagerListing())
                                  : DbCause::Unknown;
        // Where the program chose the way, or what it asked for is not
        // there, the failure says which way it tried.
        const bool sayWay = backend == Backend::OracleOdbc || cause == DbCause::DriverMissing;
        const QString tried = sayWay ? QStringLiteral(" (tried: ") + setup.description + u')' : QString();
        throw DbError(error.message() + tried, cause);
    }
    m_description = setup.description;
    m_odbc = setup.driver == QLatin1String("QODBC");
    if (m_odbc) {
        if (const QString file = loadedOdbcDriver(*m_db); !file.isEmpty())
            m_description += QStringLiteral("; driver file ") + file;
    }
}

void SqlConnection::close()
{
    m_description.clear();
    if (!m_db)
        return;
    m_db->close();
    m_db.reset();
    // Only after the last handle on the connection is gone.
    QSqlDatabase::removeDatabase(m_name);
}

} // namespace dbu
