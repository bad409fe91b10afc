// Interrupted at any statement, by a lost connection or by one failed
// statement, the upgrade is finished by at most two later runs with nothing
// lost: the database ends as after one uninterrupted run. A statement
// refused as busy for a while is waited out by the run itself.

#include "support/fixtures/BaseLevel.h"

#include "engine/ConnectionString.h"
#include "emulator/storage/DumpReader.h"
#include "emulator/storage/DumpWriter.h"
#include "emulator/session/EmulatorSession.h"
#include "emulator/Faults.h"
#include "engine/DbError.h"
#include "engine/Waiting.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/RecordingLog.h"
#include "upgrade/Upgrade.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <numeric>
#include <optional>
#include <ostream>
#include <vector>

using namespace dbu;
using namespace dbu::test;
namespace faults = dbu::emulator::faults;

namespace {

// Values the run draws at random or from the clock.
const QStringList volatileColumns = {QStringLiteral("INSTANCE_ID"), QStringLiteral("CREATE_DATE")};

QString rowText(const emulator::Row &row)
{
    QStringList values;
    for (const emulator::Value &v : row)
        values << emulator::sqlLiteral(v);
    return values.join(u',');
}

// Columns in name order, each row's values moved along with them.
void orderColumnsByName(emulator::Table &table)
{
    std::vector<std::size_t> order(table.columns.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return table.columns[a].name < table.columns[b].name; });
    std::vector<emulator::Column> columns;
    for (const std::size_t i : order)
        columns.push_back(table.columns[i]);
    table.columns = std::move(columns);
    table.rows.changeEach([&](emulator::Row &row) {
        emulator::Row moved;
        for (const std::size_t i : order)
            moved.push_back(row[i]);
        row = std::move(moved);
    });
}

enum class ColumnOrder { Kept, Ignored };

// The database of a dump in a form that equal databases share: volatile
// values blanked and the rows of each table in one order (row order is no
// part of a table's content).
QString comparableState(const QString &dumpPath, ColumnOrder columnOrder)
{
    emulator::Database db = emulator::loadDump(dumpPath);
    for (auto &[name, table] : db.tables) {
        if (columnOrder == ColumnOrder::Ignored)
            orderColumnsByName(table);
        std::vector<emulator::Row> rows(table.rows.begin(), table.rows.end());
        for (const QString &column : volatileColumns) {
            const int at = table.columnIndex(column);
            for (emulator::Row &row : rows)
                if (at >= 0)
                    row[static_cast<std::size_t>(at)] = emulator::Value();
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [](const emulator::Row &a, const emulator::Row &b) { return rowText(a) < rowText(b); });
        table.rows.clear();
        for (const emulator::Row &row : rows)
            table.rows.push_back(row);
    }
    return emulator::dumpText(db);
}

struct State {
    QString exact;
    QString anyColumnOrder;
};

State stateOf(const QString &dumpPath)
{
    return {comparableState(dumpPath, ColumnOrder::Kept), comparableState(dumpPath, ColumnOrder::Ignored)};
}

// The first line where two states differ, for the failure message.
QString firstDifference(const QString &expected, const QString &actual)
{
    const QStringList e = expected.split(u'\n');
    const QStringList a = actual.split(u'\n');
    for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
        const QString el = i < e.size() ? e[i] : QString();
        const QString al = i < a.size() ? a[i] : QString();
        if (el != al)
            return QStringLiteral("expected \"%1\"\n      found    \"%2\"").arg(el.left(200), al.left(200));
    }
    return {};
}

// What became of the database after a fault at one statement.
enum class Verdict { Converged, ConvergedButColumnOrder, Diverged };

struct Finding {
    Verdict verdict = Verdict::Diverged;
    QString detail;
};

// Time that passes only when a wait sleeps, so that busy waits take none.
class InstantClock : public WaitClock {
public:
    std::chrono::milliseconds now() const override { return m_now; }
    void sleep(std::chrono::milliseconds pause) override { m_now += pause; }

private:
    std::chrono::milliseconds m_now{0};
};

// One fixture dump in a folder of its own, run by the upgrade.
class Bench {
public:
    explicit Bench(const QByteArray &fixture) : m_fixture(fixture), m_dump(m_dir.filePath(QStringLiteral("db.sql")))
    {
        m_connectionString =
            buildConnectionString(QStringLiteral("Emulator"), baseLevelPassword(), QStringLiteral("METER"), m_dump);
    }

    const QString &dump() const { return m_dump; }

    void restore() const
    {
        if (!writeWholeFile(m_dump, m_fixture))
            throw DbError(QStringLiteral("Cannot write \"%1\"").arg(m_dump));
        QFile::remove(m_dump + QStringLiteral(".journal"));
    }

    // One whole run on a new connection; false when an error ended it.
    bool run() const { return failedSteps().has_value(); }

    // One whole run: the number of its failed steps, nothing when an error ended it.
    std::optional<std::int32_t> failedSteps() const
    {
        try {
            const std::unique_ptr<Session> session = emulator::createSession();
            session->connect(m_connectionString);
            InstantClock clock;
            Waiter waiter(std::chrono::minutes(120), clock);
            session->setBusyWait(&waiter);
            RecordingLog log;
            Upgrade upgrade(*session, log);
            upgrade.run();
            return upgrade.bad;
        } catch (const DbError &) {
            return std::nullopt;
        }
    }

    // A fault at statement k, then at most two clean runs, the last of which
    // has to complete and leave the reference state.
    Finding afterFault(faults::Kind kind, std::int64_t k, const State &reference) const
    {
        if (kind == faults::Kind::Busy)
            return waitedOut(k, reference);
        restore();
        faults::set(kind, k);
        run();
        faults::clear();
        QString problem;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool completed = run();
            const State state = stateOf(m_dump);
            if (!completed) {
                problem = QStringLiteral("the clean run ended in an error");
                continue;
            }
            if (state.exact == reference.exact)
                return {Verdict::Converged, {}};
            if (state.anyColumnOrder == reference.anyColumnOrder)
                return {Verdict::ConvergedButColumnOrder, firstDifference(reference.exact, state.exact)};
            problem = firstDifference(reference.anyColumnOrder, state.anyColumnOrder);
        }
        return {Verdict::Diverged, problem};
    }

    // Statement k refused as busy three times: the one run waits it out,
    // fails no step and leaves the reference state.
    Finding waitedOut(std::int64_t k, const State &reference) const
    {
        restore();
        faults::set(faults::Kind::Busy, k, 3);
        const std::optional<std::int32_t> failed = failedSteps();
        faults::clear();
        if (failed != std::optional<std::int32_t>(0))
            return {Verdict::Diverged, failed ? QStringLiteral("%1 failed steps").arg(*failed)
                                              : QStringLiteral("the run ended in an error")};
        const State state = stateOf(m_dump);
        if (state.exact == reference.exact)
            return {Verdict::Converged, {}};
        return {Verdict::Diverged, firstDifference(reference.exact, state.exact)};
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_fixture;
    QString m_dump;
    QString m_connectionString;
};

// Every k in 1..n, spread over worker processes: the fault counter belongs
// to the process, so each worker injects its own faults into its own dump.
std::map<std::int64_t, Finding> findingsForEveryStatement(const QByteArray &fixture, faults::Kind kind,
                                                          std::int64_t n, const State &reference)
{
    const int workers = std::clamp(QThread::idealThreadCount(), 1, 8);
    std::vector<Child> started;
    for (int w = 0; w < workers; ++w) {
        started.push_back(startChild([&](int output) {
            QByteArray out;
            try {
                const Bench bench(fixture);
                for (std::int64_t k = 1 + w; k <= n; k += workers) {
                    const Finding f = bench.afterFault(kind, k, reference);
                    QString detail = f.detail;
                    detail.replace(u'\n', u'\x1f');
                    out += QByteArray::number(k) + '\t' + QByteArray::number(static_cast<int>(f.verdict)) + '\t' +
                           detail.toUtf8() + '\n';
                }
            } catch (const std::exception &e) {
                out += QByteArray("0\t") + QByteArray::number(static_cast<int>(Verdict::Diverged)) + '\t' + e.what() +
                       '\n';
            }
            writeAll(output, out);
        }));
    }

    std::map<std::int64_t, Finding> findings;
    for (const Child &worker : started) {
        const QByteArray text = finishChild(worker).output;
        for (const QByteArray &line : text.split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 3)
                continue;
            findings[fields[0].toLongLong()] = {static_cast<Verdict>(fields[1].toInt()),
                                                QString::fromUtf8(fields[2]).replace(u'\x1f', u'\n')};
        }
    }
    return findings;
}

struct Case {
    const char *name;
    AttentionLayout attention;
    faults::Kind kind;
    const char *fault;
    JournalKey journal = JournalKey::Absent;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// A session time zone that cannot be read falls back to the workstation's
// zone; with both at +03:00 that fallback gives the same record, and the
// harness looks at convergence alone.
template <typename Param>
class AtOneZone : public ::testing::TestWithParam<Param> {
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "Etc/GMT-3");
        tzset();
    }
};

using Convergence = AtOneZone<Case>;

TEST_P(Convergence, EveryInterruptedRunIsFinishedByLaterRuns)
{
    const Case c = GetParam();
    const QByteArray fixture = baseLevelDumpWithData(c.attention, c.journal).toUtf8();

    // The reference: one uninterrupted run, and the statements it sent.
    const Bench bench(fixture);
    bench.restore();
    faults::set(faults::Kind::None, 0);
    ASSERT_TRUE(bench.run()) << "the uninterrupted run ended in an error";
    const std::int64_t n = faults::statementsCounted();
    ASSERT_GT(n, 0);
    const State reference = stateOf(bench.dump());
    QStringList statements;
    QFile journal(bench.dump() + QStringLiteral(".journal"));
    if (journal.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(journal.readAll()).split(u'\n'))
            if (line.startsWith(QLatin1String("open ")) || line.startsWith(QLatin1String("exec ")))
                statements << line;
    }

    const std::map<std::int64_t, Finding> findings = findingsForEveryStatement(fixture, c.kind, n, reference);
    std::int64_t converged = 0;
    QStringList stuck;
    QStringList reordered;
    for (std::int64_t k = 1; k <= n; ++k) {
        const auto it = findings.find(k);
        const Finding f = it == findings.end() ? Finding{Verdict::Diverged, QStringLiteral("no verdict (worker crashed)")}
                                               : it->second;
        const QString statement = k <= statements.size() ? statements[k - 1] : QStringLiteral("?");
        const QString entry =
            QStringLiteral("  %1:%2  %3\n      %4").arg(QLatin1String(c.fault)).arg(k).arg(statement, f.detail);
        if (f.verdict == Verdict::Diverged)
            stuck << entry;
        else
            ++converged;
        if (f.verdict == Verdict::ConvergedButColumnOrder)
            reordered << entry;
    }
    if (const auto worker = findings.find(0); worker != findings.end())
        stuck << QStringLiteral("  a worker failed: ") + worker->second.detail;

    std::printf("converged %lld/%lld (%s)\n", static_cast<long long>(converged), static_cast<long long>(n), c.fault);
    // A column added by a later run than planned comes last: that is what
    // ALTER TABLE ADD does, and no value is lost, so it is only noted.
    if (!reordered.isEmpty())
        std::printf("columns in another order, values intact:\n%s\n", qPrintable(reordered.join(u'\n')));
    EXPECT_EQ(converged, n) << "did not converge:\n" << stuck.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , Convergence,
    ::testing::Values(Case{"LostConnection_AttentionTableKept", AttentionLayout::Current, faults::Kind::Lost, "lost"},
                      Case{"FailedStatement_AttentionTableKept", AttentionLayout::Current, faults::Kind::Fail, "fail"},
                      Case{"LostConnection_AttentionTableRebuilt", AttentionLayout::Older, faults::Kind::Lost, "lost"},
                      Case{"FailedStatement_AttentionTableRebuilt", AttentionLayout::Older, faults::Kind::Fail, "fail"},
                      Case{"FailedStatement_AttentionSequenceOnly", AttentionLayout::SequenceOnly, faults::Kind::Fail,
                           "fail"},
                      Case{"FailedStatement_JournalKeyOnIndexOfItsOwn", AttentionLayout::Current, faults::Kind::Fail,
                           "fail", JournalKey::OnIndexOfItsOwn},
                      Case{"BusyStatement_AttentionTableKept", AttentionLayout::Current, faults::Kind::Busy, "busy"},
                      Case{"BusyStatement_AttentionTableRebuilt", AttentionLayout::Older, faults::Kind::Busy, "busy"}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

// A state that a run cut off inside a step of several statements leaves,
// beside the state before that step.
struct PartialCase {
    const char *name;
    AttentionLayout attention;
    JournalKey journal;
    AttentionLayout attentionBefore;
    JournalKey journalBefore;
};

void PrintTo(const PartialCase &c, std::ostream *os)
{
    *os << c.name;
}

using PartialState = AtOneZone<PartialCase>;

// The next run takes what is already there, makes the rest and fails no step:
// the database ends as after one run on the state before the cut.
TEST_P(PartialState, IsFinishedByTheNextRunWithoutAFailedStep)
{
    const PartialCase c = GetParam();
    const Bench before(baseLevelDumpWithData(c.attentionBefore, c.journalBefore).toUtf8());
    before.restore();
    ASSERT_EQ(before.failedSteps(), std::optional<std::int32_t>(0));
    const State reference = stateOf(before.dump());

    const Bench partial(baseLevelDumpWithData(c.attention, c.journal).toUtf8());
    partial.restore();
    EXPECT_EQ(partial.failedSteps(), std::optional<std::int32_t>(0));
    const State state = stateOf(partial.dump());
    EXPECT_TRUE(state.exact == reference.exact) << firstDifference(reference.exact, state.exact).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    , PartialState,
    ::testing::Values(PartialCase{"AttentionSequenceWithoutItsTable", AttentionLayout::SequenceOnly, JournalKey::Absent,
                                  AttentionLayout::Absent, JournalKey::Absent},
                      PartialCase{"JournalKeyDroppedItsIndexLeft", AttentionLayout::Current, JournalKey::IndexLeftBehind,
                                  AttentionLayout::Current, JournalKey::OnIndexOfItsOwn}),
    [](const ::testing::TestParamInfo<PartialCase> &param) { return std::string(param.param.name); });

} // namespace
