// Load time of a 100,000-row dump, the cost of a column probe on a
// 1,000,000-row table relative to a 10-row one (about 1 when the probe reads
// only the row it returns), and of a dictionary probe on a schema of 1,000
// tables relative to one of 10 (about 1 when it builds only the rows of the
// table it names), and REGEXP_REPLACE and REGEXP_COUNT by alternatives over
// 4,000 characters. Medians of several repetitions, with their spread.
#include "emulator/execution/Cursor.h"
#include "emulator/storage/DumpReader.h"
#include "emulator/execution/Executor.h"
#include "emulator/sql/Parser.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace dbu::emulator;
using Clock = std::chrono::steady_clock;

namespace {

struct Stats {
    double median, min, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

QString dumpOf(int rows)
{
    QString s = QStringLiteral("CREATE USER U IDENTIFIED BY p;\n"
                               "CREATE TABLE UNIT(UNIT_ID NUMBER(38),NAME NVARCHAR2(50),POWER FLOAT(48),"
                               "DATE_TIME DATE,TYPE_ID NUMBER(38),CONSTRAINT PK_UNIT PRIMARY KEY (UNIT_ID));\n");
    for (int i = 1; i <= rows; ++i)
        s += QStringLiteral("INSERT INTO UNIT(UNIT_ID,NAME,POWER,DATE_TIME,TYPE_ID) VALUES(%1,'Счётчик %1',%2,"
                            "TO_DATE('2024-01-31 12:00:00','YYYY-MM-DD HH24:MI:SS'),67);\n")
                 .arg(i)
                 .arg(i * 0.25);
    return s;
}

Database tableOf(std::size_t rows)
{
    Database db = loadScript(QStringLiteral("CREATE USER U IDENTIFIED BY p;\n"
                                            "CREATE TABLE UNIT(UNIT_ID NUMBER(38),NAME NVARCHAR2(50),"
                                            "TYPE_REPORT NVARCHAR2(20));\n"),
                             QStringLiteral("bench"));
    Table &t = *db.findTable(QStringLiteral("UNIT"));
    for (std::size_t i = 0; i < rows; ++i)
        t.rows.push_back({Value::integer(static_cast<std::int64_t>(i)), Value::text(QStringLiteral("Счётчик")),
                          Value::text(QStringLiteral("R"))});
    return db;
}

// Tables of five columns, each with its primary key.
Database schemaOf(int tables)
{
    QString s = QStringLiteral("CREATE USER U IDENTIFIED BY p;\n");
    for (int i = 1; i <= tables; ++i)
        s += QStringLiteral("CREATE TABLE T%1(ID NUMBER(38) NOT NULL,NAME NVARCHAR2(50),POWER FLOAT(48),"
                            "DATE_TIME DATE,TYPE_ID NUMBER(38),CONSTRAINT PK_T%1 PRIMARY KEY (ID));\n")
                 .arg(i);
    return loadScript(s, QStringLiteral("bench"));
}

// One probe as the tool runs it: parse, open, read the first field, close.
double probeMicros(Database &db, const QString &probe, int repetitions)
{
    const auto start = Clock::now();
    for (int i = 0; i < repetitions; ++i) {
        Statement st = parseStatement(probe);
        auto cursor = Executor(db, Executor::Mode::Client).open(st);
        if (cursor->atEnd() || cursor->value(0).toText().isEmpty())
            std::abort();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repetitions;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("load.sql"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(dumpOf(100000).toUtf8()) < 0)
            return 1;
    }
    std::vector<double> load;
    for (int i = 0; i < 7; ++i) {
        const auto start = Clock::now();
        const Database db = loadDump(path);
        load.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (db.findTable(QStringLiteral("UNIT"))->rows.size() != 100000)
            return 1;
    }
    const Stats l = stats(load);
    std::printf("emulator_load_100k_ms = %.1f (min %.1f, max %.1f, 7 runs)\n", l.median, l.min, l.max);

    // Side by side, so that both sizes meet the same load of the machine.
    const auto compare = [](Database &big, Database &small, const QString &probe) {
        std::vector<double> ratios, bigTimes, smallTimes;
        for (int i = 0; i < 9; ++i) {
            const double b = probeMicros(big, probe, 2000), s = probeMicros(small, probe, 2000);
            bigTimes.push_back(b);
            smallTimes.push_back(s);
            ratios.push_back(b / s);
        }
        return std::array{stats(ratios), stats(bigTimes), stats(smallTimes)};
    };
    {
        Database big = tableOf(1000000), small = tableOf(10);
        const auto [r, b, s] = compare(big, small, QStringLiteral("SELECT type_report FROM unit"));
        std::printf("emulator_probe_1m_over_10 = %.2f (min %.2f, max %.2f, 9 runs; probe %.1f us on 1,000,000 rows, "
                    "%.1f us on 10)\n",
                    r.median, r.min, r.max, b.median, s.median);
    }
    Database big = schemaOf(1000), small = schemaOf(10);
    const auto [r, b, s] = compare(big, small, QStringLiteral("SELECT COUNT(*) FROM user_tables WHERE table_name = 'T5'"));
    std::printf("emulator_dictionary_probe_1000_over_10 = %.2f (min %.2f, max %.2f, 9 runs; probe %.1f us on 1,000 "
                "tables, %.1f us on 10)\n",
                r.median, r.min, r.max, b.median, s.median);
    // The whole view, as a schema reader asks for it.
    std::vector<double> scans;
    std::size_t rows = 0;
    for (int i = 0; i < 7; ++i) {
        const auto start = Clock::now();
        Statement st = parseStatement(QStringLiteral("SELECT * FROM USER_TAB_COLUMNS"));
        rows = 0;
        for (auto cursor = Executor(big, Executor::Mode::Client).open(st); !cursor->atEnd(); cursor->next())
            ++rows;
        scans.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const Stats v = stats(scans);
    std::printf("emulator_dictionary_scan_1000_ms = %.1f (min %.1f, max %.1f, 7 runs; USER_TAB_COLUMNS, %zu rows)\n",
                v.median, v.min, v.max, rows);
    // A VARCHAR2(4000) of one letter, matched by overlapping alternatives.
    const QString letters(4000, u'a');
    for (const char *function : {"REGEXP_REPLACE('%1', '(a|aa)', 'b')", "REGEXP_COUNT('%1', '(a|aa)')"}) {
        const QString query = QStringLiteral("SELECT %1 FROM DUAL").arg(QString::fromLatin1(function).arg(letters));
        Database db = loadScript(QStringLiteral("CREATE USER U IDENTIFIED BY p;\n"), QStringLiteral("bench"));
        std::vector<double> times;
        for (int i = 0; i < 7; ++i) {
            const auto start = Clock::now();
            Statement st = parseStatement(query);
            const auto cursor = Executor(db, Executor::Mode::Client).open(st);
            if (cursor->atEnd() || cursor->value(0).toText().isEmpty())
                return 1;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const Stats t = stats(times);
        std::printf("emulator_%s_4000_ms = %.2f (min %.2f, max %.2f, 7 runs; 4,000 characters, '(a|aa)')\n",
                    QString::fromLatin1(function).section(u'(', 0, 0).toLower().toLatin1().constData(), t.median,
                    t.min, t.max);
    }
    return 0;
}
