#include "engine/Progress.h"

#include <gtest/gtest.h>

using namespace dbu;

namespace {

ProgressState copying(const char *table, std::int64_t rows, std::int64_t expected, bool ended = false)
{
    ProgressState s;
    s.stage = ProgressStage::CopyingRows;
    s.table = QString::fromLatin1(table);
    s.tableRows = rows;
    s.tableExpected = expected;
    s.tableEnded = ended;
    return s;
}

ProgressState reading(ProgressStage stage, std::int64_t done, std::int64_t total)
{
    ProgressState s;
    s.stage = stage;
    s.done = done;
    s.total = total;
    return s;
}

} // namespace

// Quiet for the first two seconds, then a line at most every two, and the
// end of a table always once past the quiet start.
TEST(ProgressLines, QuietAtFirstThenThrottledButEveryTableEndTold)
{
    struct Report {
        ProgressState state;
        double seconds;
        const char *line;  // null: none due
    };
    const Report reports[] = {
        {copying("UNIT", 3, 3, true), 0.1, nullptr},
        {copying("UNIT_POWER", 10, 1000), 1.9, nullptr},
        {copying("UNIT_POWER", 0, 1000), 2.0, nullptr},  // only begun
        {copying("UNIT_POWER", 420, 1000), 2.5, "snapshot: UNIT_POWER 420 of about 1000 rows (2 s)"},
        {copying("UNIT_POWER", 500, 1000), 3.9, nullptr},
        {copying("UNIT_POWER", 900, 1000), 4.5, "snapshot: UNIT_POWER 900 of about 1000 rows (4 s)"},
        {copying("UNIT_POWER", 1000, 1000, true), 4.75, "snapshot: UNIT_POWER 1000 rows, done (4 s)"},
        {copying("TASK", 7, -1), 6.5, nullptr},
        {copying("TASK", 70, -1), 6.75, "snapshot: TASK 70 rows so far (6 s)"},
        {reading(ProgressStage::CheckingSnapshot, 3 << 20, 10 << 20), 8.75,
         "snapshot: checking the snapshot, 3 of 10 MB read (8 s)"},
        {copying("HOLIDAY", 1, 1, true), 9.0, "snapshot: HOLIDAY 1 row, done (9 s)"},
    };
    ProgressLines lines;
    for (const Report &r : reports) {
        const std::optional<QString> line = lines.next(r.state, r.seconds);
        if (r.line)
            EXPECT_EQ(line.value_or(QStringLiteral("(none)")), QString::fromLatin1(r.line)) << r.seconds;
        else
            EXPECT_FALSE(line) << r.seconds << " " << line->toStdString();
    }
}

TEST(ProgressLines, EachStageSaysWhatItDoes)
{
    EXPECT_EQ(progressLine(reading(ProgressStage::OpeningDatabase, 52 << 20, 119 << 20), 4.7),
              "opening the database: 52 of 119 MB read (4 s)");
    EXPECT_EQ(progressLine(reading(ProgressStage::ReadingSchema, 0, 0), 2), "snapshot: reading the schema (2 s)");
    EXPECT_EQ(progressLine(reading(ProgressStage::CopyingRows, 0, 0), 2), "snapshot: copying rows (2 s)");
}

namespace {

struct CountingSink : ProgressWatcher {
    int updates = 0;
    int stopAt = -1;
    void update(const ProgressState &) override { ++updates; }
    bool cancelRequested() const override { return updates == stopAt; }
};

} // namespace

// Reports reach the watcher of their own thread only, and a cancel asked
// for stops the work at its next report.
TEST(ProgressWatch, ReportsGoToThisThreadsWatcherWhichCanStopTheWork)
{
    progress::report(ProgressState{});  // nobody watches: nothing happens
    CountingSink outer, inner;
    {
        const progress::Watch a(&outer);
        progress::bytesRead(1, 2);
        {
            const progress::Watch b(&inner);
            inner.stopAt = 2;
            progress::bytesRead(1, 2);
            EXPECT_THROW(progress::bytesRead(2, 2), WorkCancelled);
        }
        progress::bytesRead(2, 2);
    }
    progress::bytesRead(2, 2);  // nobody watches again
    EXPECT_EQ(outer.updates, 2);
    EXPECT_EQ(inner.updates, 2);
}
