#include "OdbcDriverManager.h"

#include "engine/DbError.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

namespace dbu {

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide texts are UTF-16");

// Data source names are at most 32 characters and driver names rarely
// longer; a longer one comes back cut, which no real name is.
constexpr SQLSMALLINT nameSize = 512;

// A text the driver manager wrote into a buffer of nameSize characters;
// `length` is the whole text's, which a cut one exceeds.
QString fromOdbc(const SQLWCHAR *text, int length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), qMin(length, nameSize - 1));
}

// An ODBC 3 environment handle, freed on every path.
struct Environment {
    Environment()
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
            throw DbError(QStringLiteral("The ODBC driver manager could not be used: it gave no environment handle"));
        SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Environment() { SQLFreeHandle(SQL_HANDLE_ENV, handle); }
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    SQLHENV handle = SQL_NULL_HENV;
};


} // namespace

QList<OdbcDataSource> odbcDataSources()
{
    Environment env;
    QList<OdbcDataSource> sources;
    SQLWCHAR name[nameSize];
    SQLWCHAR driver[nameSize];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT driverLength = 0;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(SQLDataSourcesW(env.handle, direction, name, nameSize, &nameLength, driver, nameSize,
                                       &driverLength));
         direction = SQL_FETCH_NEXT)
        sources.append({fromOdbc(name, nameLength), fromOdbc(driver, driverLength)});
    return sources;
}

QStringList odbcDrivers()
{
    Environment env;
    QStringList drivers;
    SQLWCHAR name[nameSize];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;
         SQL_SUCCEEDED(SQLDriversW(env.handle, direction, name, nameSize, &nameLength, nullptr, 0, &attributesLength));
         direction = SQL_FETCH_NEXT)
        drivers.append(fromOdbc(name, nameLength));
    return drivers;
}

QString odbcDriverFile(void *connectionHandle)
{
    const auto info = [connectionHandle](SQLUSMALLINT type) {
        SQLWCHAR text[nameSize];
        SQLSMALLINT bytes = 0;
        if (!SQL_SUCCEEDED(SQLGetInfoW(static_cast<SQLHDBC>(connectionHandle), type, text, sizeof text, &bytes)))
            return QString();
        return fromOdbc(text, bytes / int(sizeof(SQLWCHAR)));
    };
    const QString file = info(SQL_DRIVER_NAME);
    const QString version = info(SQL_DRIVER_VER);
    return version.isEmpty() ? file : file + u' ' + version;
}

QString odbcStatementState(void *statementHandle)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(SQL_HANDLE_STMT, static_cast<SQLHSTMT>(statementHandle), 1, state, &native,
                                      nullptr, 0, &length)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5);
}

} // namespace dbu
