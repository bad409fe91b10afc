// What a probe costs through our ODBC session:
//   probe_1m_over_10        "SELECT type_report FROM unit" on 1,000,000 rows
//                           against the same probe on 10 rows (SQLite ODBC)
//   session_overhead_us_per_statement
//                           a mix of 200 probes and DDL/DML statements
//                           replayed through the session and through the bare
//                           ODBC C API on the SQLite ODBC driver (an
//                           in-process database: no round trip hides the
//                           layer's own cost), the difference per statement
//   session_over_bare_odbc  the same replay on PostgreSQL over the loopback
//                           through psqlODBC, round trips included: what a
//                           user meets with a server (given as the ODBC
//                           connection text in the first argument; without
//                           it the figure is left out)
// Each figure is a ratio of medians over several repetitions, with the
// spread of the per-repetition ratios.
#include "engine/ConnectionString.h"
#include "access/OdbcConnectionString.h"
#include "app/SessionFactory.h"
#include "engine/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace dbu;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Spread {
    double median, min, max;
};

Spread spreadOf(const std::vector<double> &v)
{
    return {median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

QString sqliteDriver()
{
    for (const QString &dir : QString::fromUtf8(DBU_ODBC_DRIVER_DIRS).split(u':', Qt::SkipEmptyParts)) {
        const QString path = QDir(dir).filePath(QStringLiteral("libsqlite3odbc.so"));
        if (QFileInfo::exists(path))
            return path;
    }
    std::fprintf(stderr, "the SQLite ODBC driver libsqlite3odbc.so is missing: install the Debian package libsqliteodbc\n");
    std::exit(2);
}

// A DSN-less ODBC connection string; SyncPragma=OFF keeps disk flushes out
// of the figures.
QString odbcText(const QString &file, bool streaming = true)
{
    return QStringLiteral("DRIVER=%1;Database=%2;SyncPragma=OFF;StepAPI=%3")
        .arg(sqliteDriver(), file, streaming ? QStringLiteral("1") : QStringLiteral("0"));
}

std::unique_ptr<Session> connectTo(const QString &odbc)
{
    return openSession(buildConnectionString(QStringLiteral("MSDASQL.1"), QString(), QString(), odbc));
}

void run(Session &s, const QString &text)
{
    s.setText(text);
    s.execute();
}

void probe(Session &s, const QString &text)
{
    s.setText(text);
    s.open();
    (void)s.firstText();
    s.close();
}

void makeUnitTable(const QString &file, int rows)
{
    const std::unique_ptr<Session> s = connectTo(odbcText(file));
    run(*s, QStringLiteral("CREATE TABLE unit (id INTEGER PRIMARY KEY, type_report INTEGER, name VARCHAR(40))"));
    run(*s, QStringLiteral("INSERT INTO unit (type_report, name) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "SELECT i % 7, 'unit ' || i FROM n")
                .arg(rows));
}

void probeLargeOverSmall(const QTemporaryDir &dir)
{
    const QString large = dir.filePath(QStringLiteral("large.db"));
    const QString small = dir.filePath(QStringLiteral("small.db"));
    makeUnitTable(large, 1000000);
    makeUnitTable(small, 10);
    const std::unique_ptr<Session> onLarge = connectTo(odbcText(large));
    const std::unique_ptr<Session> onSmall = connectTo(odbcText(small));
    const QString text = QStringLiteral("SELECT type_report FROM unit");

    const int repetitions = 11;
    const int probes = 50;
    const auto timeProbes = [&](Session &s) {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < probes; ++i)
            probe(s, text);
        return msSince(start) / probes;
    };
    timeProbes(*onLarge); // warm the page cache
    timeProbes(*onSmall);
    std::vector<double> largeMs, smallMs, ratios;
    for (int r = 0; r < repetitions; ++r) {
        double l = 0;
        double s = 0;
        // Alternate the order so that neither side always runs first.
        if (r % 2) {
            l = timeProbes(*onLarge);
            s = timeProbes(*onSmall);
        } else {
            s = timeProbes(*onSmall);
            l = timeProbes(*onLarge);
        }
        largeMs.push_back(l);
        smallMs.push_back(s);
        ratios.push_back(l / s);
    }
    const Spread ratio = spreadOf(ratios);
    std::printf("probe_1m_over_10 = %.3f\n", median(largeMs) / median(smallMs));
    std::printf("  median of %d repetitions of %d probes: 1,000,000 rows %.4f ms, 10 rows %.4f ms per probe; "
                "per-repetition ratio %.3f (min %.3f, max %.3f)\n",
                repetitions, probes, median(largeMs), median(smallMs), ratio.median, ratio.min, ratio.max);

    // For comparison: the same probe with the driver's streaming option off.
    const std::unique_ptr<Session> buffered = connectTo(odbcText(large, false));
    std::vector<double> bufferedMs;
    for (int r = 0; r < 3; ++r) {
        const Clock::time_point start = Clock::now();
        probe(*buffered, text);
        bufferedMs.push_back(msSince(start));
    }
    std::printf("  without StepAPI=1 the 1,000,000-row probe takes %.1f ms (median of 3)\n", median(bufferedMs));
}

// One statement of the replayed mix.
struct Statement {
    bool probe;
    QString text;
};

// The shape of an upgrade step, twenty times over: a dictionary probe, a
// table creation, rows, data probes, an update, a column added, a drop.
// dictionaryProbe: the backend's table probe, with %1 for the name.
std::vector<Statement> statementMix(const QString &dictionaryProbe)
{
    std::vector<Statement> mix;
    for (int i = 0; i < 20; ++i) {
        const QString t = QStringLiteral("w_%1").arg(i);
        mix.push_back({true, dictionaryProbe.arg(t)});
        mix.push_back({false, QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(40), v NUMERIC(10,2))").arg(t)});
        for (int row = 1; row <= 3; ++row)
            mix.push_back({false, QStringLiteral("INSERT INTO %1 (id, name, v) VALUES (%2, 'row %2', %2.5)").arg(t).arg(row)});
        // The data probes read tables that stay, as the upgrade's probes read
        // the application's tables: a driver that looks up a table's columns
        // once per connection (psqlODBC does) pays that once, as in a run.
        const QString kept = QStringLiteral("k_%1").arg(i);
        mix.push_back({true, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE v > 1").arg(kept)});
        mix.push_back({true, QStringLiteral("SELECT name FROM %1 WHERE id = 2").arg(kept)});
        mix.push_back({false, QStringLiteral("UPDATE %1 SET v = v * 2 WHERE id = 1").arg(t)});
        mix.push_back({false, QStringLiteral("ALTER TABLE %1 ADD COLUMN extra INTEGER").arg(t)});
        mix.push_back({false, QStringLiteral("DROP TABLE %1").arg(t)});
    }
    return mix;
}

void replayThroughSession(Session &s, const std::vector<Statement> &mix)
{
    for (const Statement &st : mix) {
        if (st.probe)
            probe(s, st.text);
        else
            run(s, st.text);
    }
}

// The same replay on the bare ODBC C API: one statement handle, execute,
// fetch and read the first column of a probe, close the cursor.
class BareOdbc {
public:
    explicit BareOdbc(const QString &connectionText)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        QByteArray text = connectionText.toUtf8();
        check(SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS, nullptr, 0,
                               nullptr, SQL_DRIVER_NOPROMPT),
              "SQLDriverConnect");
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &m_stmt);
    }
    ~BareOdbc()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, m_stmt);
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    BareOdbc(const BareOdbc &) = delete;
    BareOdbc &operator=(const BareOdbc &) = delete;

    void replay(const std::vector<QByteArray> &texts, const std::vector<Statement> &mix)
    {
        char value[256];
        SQLLEN length = 0;
        for (size_t i = 0; i < mix.size(); ++i) {
            check(SQLExecDirect(m_stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(texts[i].constData())), SQL_NTS),
                  "SQLExecDirect");
            if (mix[i].probe && SQLFetch(m_stmt) == SQL_SUCCESS)
                SQLGetData(m_stmt, 1, SQL_C_CHAR, value, sizeof value, &length);
            SQLFreeStmt(m_stmt, SQL_CLOSE);
        }
    }

private:
    static void check(SQLRETURN rc, const char *what)
    {
        if (!SQL_SUCCEEDED(rc)) {
            std::fprintf(stderr, "%s failed\n", what);
            std::exit(2);
        }
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    SQLHSTMT m_stmt = SQL_NULL_HSTMT;
};

struct Replays {
    double sessionMs; // medians of one replay
    double bareMs;
    Spread ratio;      // of each pair of replays side by side
    double extraMs;    // median of the per-pair differences
    int repetitions;
};

Replays replaySideBySide(const QString &odbc, const QString &user, const QString &password,
                         const std::vector<Statement> &mix, int repetitions)
{
    std::vector<QByteArray> texts;
    for (const Statement &st : mix)
        texts.push_back(st.text.toUtf8());
    const std::unique_ptr<Session> session =
        openSession(buildConnectionString(QStringLiteral("MSDASQL.1"), password, user, odbc));
    BareOdbc bare(odbcConnectionString(odbc, user, password));
    for (int i = 0; i < 20; ++i) {
        const QString kept = QStringLiteral("k_%1").arg(i);
        run(*session, QStringLiteral("DROP TABLE IF EXISTS %1").arg(kept));
        run(*session, QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(40), v NUMERIC(10,2))").arg(kept));
        for (int row = 1; row <= 3; ++row)
            run(*session, QStringLiteral("INSERT INTO %1 (id, name, v) VALUES (%2, 'row %2', %2.5)").arg(kept).arg(row));
    }

    const auto timeSession = [&] {
        const Clock::time_point start = Clock::now();
        replayThroughSession(*session, mix);
        return msSince(start);
    };
    const auto timeBare = [&] {
        const Clock::time_point start = Clock::now();
        bare.replay(texts, mix);
        return msSince(start);
    };
    timeSession(); // warm up both paths
    timeBare();
    std::vector<double> sessionMs, bareMs, ratios, extra;
    for (int r = 0; r < repetitions; ++r) {
        double viaSession = 0;
        double viaBare = 0;
        // Alternate the order so that neither side always runs first.
        if (r % 2) {
            viaBare = timeBare();
            viaSession = timeSession();
        } else {
            viaSession = timeSession();
            viaBare = timeBare();
        }
        sessionMs.push_back(viaSession);
        bareMs.push_back(viaBare);
        ratios.push_back(viaSession / viaBare);
        extra.push_back(viaSession - viaBare);
    }
    return {median(sessionMs), median(bareMs), spreadOf(ratios), median(extra), repetitions};
}

void printReplay(const Replays &r, const std::vector<Statement> &mix, const char *where)
{
    const long probes = std::count_if(mix.begin(), mix.end(), [](const Statement &st) { return st.probe; });
    std::printf("  %s, median of %d replays of %zu statements (%ld probes, %ld DDL/DML): session %.2f ms, bare ODBC "
                "%.2f ms; per-replay ratio %.3f (min %.3f, max %.3f)\n",
                where, r.repetitions, mix.size(), probes, static_cast<long>(mix.size()) - probes, r.sessionMs,
                r.bareMs, r.ratio.median, r.ratio.min, r.ratio.max);
}

void sessionOverheadOnSqlite(const QTemporaryDir &dir)
{
    const std::vector<Statement> mix =
        statementMix(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '%1'"));
    const Replays r = replaySideBySide(odbcText(dir.filePath(QStringLiteral("mix.db"))), QString(), QString(), mix, 21);
    std::printf("session_overhead_us_per_statement = %.1f\n", r.extraMs * 1000.0 / double(mix.size()));
    printReplay(r, mix, "SQLite ODBC driver");
}

void sessionOverBareOdbcOnServer(const QString &odbc, const QString &user, const QString &password)
{
    const std::vector<Statement> mix = statementMix(
        QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                       "AND table_name = '%1'"));
    const Replays r = replaySideBySide(odbc, user, password, mix, 15);
    std::printf("session_over_bare_odbc = %.3f\n", r.sessionMs / r.bareMs);
    printReplay(r, mix, "PostgreSQL over the loopback, psqlODBC");
}

} // namespace

// Arguments (all or none): the ODBC connection text of a PostgreSQL server
// (without UID and PWD), its user and password.
int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temp folder\n");
        return 2;
    }
    try {
        probeLargeOverSmall(dir);
        sessionOverheadOnSqlite(dir);
        if (argc == 4)
            sessionOverBareOdbcOnServer(QString::fromUtf8(argv[1]), QString::fromUtf8(argv[2]),
                                        QString::fromUtf8(argv[3]));
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", e.what());
        return 2;
    }
    return 0;
}
