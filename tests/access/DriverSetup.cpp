/*
 * Prepares the ODBC configuration for the driver tests once per process, and notes for each
 * database why its driver cannot be tested. Outside Windows it looks for the drivers, reads how to
 * reach the running PostgreSQL server, writes both configuration files into a temporary folder and
 * points the environment there. DriverSetup::get() therefore has to run before the first ODBC
 * connection. On Windows it writes nothing and only sets the problem texts.
 */
#include "DriverSetup.h"

#include "WinePaths.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>

#ifndef _WIN32
#include <clocale>
#include <langinfo.h>
#endif

namespace dbu::test {

namespace {

#ifndef _WIN32
// Debian's SQLite ODBC driver has only the ANSI entry points, so the driver
// manager converts every text to the locale's character set: like a
// workstation, the tests run under a UTF-8 locale. Returns false if none.
bool useUtf8Locale()
{
    // Until this call the program is in the "C" locale, whatever the environment says, and
    // nl_langinfo would report that one's character set.
    std::setlocale(LC_ALL, "");
    if (QByteArray(nl_langinfo(CODESET)) == "UTF-8")
        return true;
    return std::setlocale(LC_ALL, "C.UTF-8") != nullptr && QByteArray(nl_langinfo(CODESET)) == "UTF-8";
}

// The driver's path, or empty with the problem noted.
QString findDriver(const char *fileName, const char *package, QString &problem)
{
    // The first folder that holds the file wins. Empty parts are skipped because an empty folder
    // name would mean the current directory.
    const QStringList dirs = QString::fromUtf8(DBU_ODBC_DRIVER_DIRS).split(u':', Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(QString::fromUtf8(fileName));
        if (QFileInfo::exists(path))
            return path;
    }
    // Written only on failure, so a caller can tell success by the text staying empty.
    problem = QStringLiteral("the ODBC driver %1 is missing (looked in %2): install the Debian package %3")
                  .arg(QString::fromUtf8(fileName), dirs.join(QStringLiteral(", ")), QString::fromUtf8(package));
    return {};
}

// What pg_start.sh wrote, or empty with the problem noted.
QMap<QString, QString> readServerInfo(const QString &path, QString &problem)
{
    QMap<QString, QString> info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        problem = QStringLiteral("the PostgreSQL test server is not running (%1 is missing): run the tests with "
                                 "ctest, which starts it, or start it with tests/access/pg_start.sh %1")
                      .arg(path);
        return info;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const qsizetype eq = line.indexOf(u'=');
        // Only the first "=" splits, so "password=a=b" gives the value "a=b". Lines with no "=" or
        // no key are skipped, and a repeated key keeps its last value.
        if (eq > 0)
            info.insert(line.left(eq), line.mid(eq + 1));
    }
    return info;
}

// A failure ends the test program, since no driver test could run on a missing configuration.
void writeFile(const QString &path, const QString &text)
{
    if (!writeWholeFile(path, text.toUtf8()))
        qFatal("cannot write %s", qPrintable(path));
}
#endif

} // namespace

const DriverSetup &DriverSetup::get()
{
    // Built on the first call, and once only even if several threads make it.
    static const DriverSetup setup;
    return setup;
}

#ifdef _WIN32
// Wine's unixODBC reads its configuration from the environment CTest gives
// the Unix side (the build machine's SQLite ODBC driver, tracing off); a
// Windows process cannot change it.
DriverSetup::DriverSetup()
{
    // A CMake search that finds nothing leaves a value ending in NOTFOUND, which is how a missing
    // driver shows here.
    if (!underWine())
        sqliteProblem = QStringLiteral("the driver tests of a Windows build run under Wine only");
    else if (QStringLiteral(DBU_HOST_SQLITE_ODBC).endsWith(QStringLiteral("NOTFOUND")))
        sqliteProblem = QStringLiteral("the build machine has no SQLite ODBC driver: install the Debian package "
                                       "libsqliteodbc and configure the build again");
    postgresProblem = QStringLiteral("the PostgreSQL driver tests run on Linux only");
}
#else
DriverSetup::DriverSetup()
{
    // Static, so that the folder outlives this constructor: the driver manager reads the files in
    // it when tests connect later.
    static QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("cannot create a temp folder for the ODBC configuration");

    QString drivers = QStringLiteral("[ODBC]\nTrace=No\nPooling=No\n\n");
    const QString sqliteDriver = findDriver("libsqlite3odbc.so", "libsqliteodbc", sqliteProblem);
    // When driver and locale are both missing, the locale message replaces the other. A driver
    // that was found is still registered below, as that depends on its path alone.
    if (!useUtf8Locale())
        sqliteProblem = QStringLiteral("no UTF-8 locale (C.UTF-8) is available for the ANSI SQLite ODBC driver");
    if (!sqliteDriver.isEmpty())
        drivers += QStringLiteral("[SQLite3]\nDriver=%1\n\n").arg(sqliteDriver);

    QString sources;
    const QString driver = findDriver("psqlodbcw.so", "odbc-postgresql", postgresProblem);
    // The server file is read only when the driver was found; otherwise its message could
    // overwrite the one about the missing driver.
    const QMap<QString, QString> info =
        driver.isEmpty() ? QMap<QString, QString>() : readServerInfo(QString::fromUtf8(DBU_PG_INFO_FILE), postgresProblem);
    if (postgresProblem.isEmpty()) {
        m_postgresPort = info.value(QStringLiteral("port"));
        postgresUser = info.value(QStringLiteral("user"));
        postgresPassword = info.value(QStringLiteral("password"));
        // Debian's own entry has CommLog=1: a log of every session in /tmp.
        drivers += QStringLiteral("[PostgreSQL Unicode]\nDriver=%1\nDebug=0\nCommLog=0\n\n").arg(driver);
        // User and password stay out of the source and are kept only in the members. With
        // Fetch=100 the driver reads through a cursor: 250 rows arrive as 100, 100 and 50.
        sources = QStringLiteral("[%1]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%2\nDatabase=postgres\n"
                                 "UseDeclareFetch=1\nFetch=100\nDebug=0\nCommLog=0\n")
                      .arg(postgresDsn(), m_postgresPort);
    }
    // Both files are written even when no driver was found; the first then holds just the [ODBC]
    // section.
    writeFile(dir.filePath(QStringLiteral("odbcinst.ini")), drivers);
    writeFile(dir.filePath(QStringLiteral("odbc.ini")), sources);
    // ODBCSYSINI names the folder that holds odbcinst.ini, while ODBCINI names a file.
    qputenv("ODBCSYSINI", QFile::encodeName(dir.path()));
    qputenv("ODBCINI", QFile::encodeName(dir.filePath(QStringLiteral("odbc.ini"))));
}
#endif

// Connects without a data source, but still needs the "PostgreSQL Unicode" entry in odbcinst.ini.
// The port is empty when postgresProblem is set.
QString DriverSetup::postgresConnectionText() const
{
    return QStringLiteral("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=postgres;"
                          "UseDeclareFetch=1;Fetch=100")
        .arg(m_postgresPort);
}

QString DriverSetup::sqliteConnectionText(const QString &file)
{
#ifdef _WIN32
    // The driver under Wine is the Unix one, so it has to be given the file's Unix path.
    return QStringLiteral("DRIVER={SQLite3};Database=%1;StepAPI=1").arg(unixPathOf(file));
#else
    return QStringLiteral("DRIVER={SQLite3};Database=%1;StepAPI=1").arg(file);
#endif
}

} // namespace dbu::test
