// The plan's own lines: counts in the form their number takes, budgets as
// plain megabytes.
#include "rehearsal/MemoryBudget.h"
#include "rehearsal/Plan.h"

#include <gtest/gtest.h>

using namespace dbu::rehearsal;

TEST(PlanText, HeaderNamesTheLimitAndTheBudgetPlainly)
{
    // The third case goes past 32 bits: 2147483648 is 2^31, one more than a 32-bit int holds, and
    // times 2^20 it is 2^51 bytes, well within 64 bits. Parts of a megabyte print as short
    // decimals, so 3 * mebibyte / 2 gives 1.5.
    const struct {
        std::int64_t rowLimit;
        std::int64_t budget;
        const char *limitLine;
        const char *budgetLine;  // empty: no budget line
    } cases[] = {
        {1, 0, "row limit: 1 row a table", ""},
        {1000000, 512 * mebibyte, "row limit: 1000000 rows a table", "memory budget: 512 MB for the rows copied"},
        {2, std::int64_t{2147483648} * mebibyte, "row limit: 2 rows a table",
         "memory budget: 2147483648 MB for the rows copied"},
        {5, 3 * mebibyte / 2, "row limit: 5 rows a table", "memory budget: 1.5 MB for the rows copied"},
        {5, mebibyte / 4, "row limit: 5 rows a table", "memory budget: 0.25 MB for the rows copied"},
    };
    for (const auto &c : cases) {
        SnapshotInfo info;
        info.rowLimit = c.rowLimit;
        info.memoryBudget = c.budget;
        const QStringList lines = planHeader(info);
        SCOPED_TRACE(lines.join(u'\n').toStdString());
        // The list is searched for a whole line, so "1 row a table" cannot pass as part of a
        // longer text.
        EXPECT_TRUE(lines.contains(QString::fromLatin1(c.limitLine)));
        // A budget of zero means no limit, and then no line may mention a budget at all.
        if (*c.budgetLine)
            EXPECT_TRUE(lines.contains(QString::fromLatin1(c.budgetLine)));
        else
            EXPECT_FALSE(lines.join(u'\n').contains(QLatin1String("memory budget")));
    }
}

// A single step drops its number and changes the verb as well: "step succeeds" against "2
// uncertain steps succeed".
TEST(PlanText, TheUncertainStepsAreCountedInTheirForm)
{
    const struct {
        int uncertain;
        const char *line;
    } cases[] = {
        {1, "a run would exit with code 0 if the uncertain step succeeds"},
        {2, "a run would exit with code 0 if the 2 uncertain steps succeed"},
    };
    for (const auto &c : cases) {
        RunPlan plan;
        // The steps are recorded as Ok but name table T as a reason for doubt, which makes them
        // uncertain.
        for (int i = 0; i < c.uncertain; ++i)
            plan.steps.push_back({QStringLiteral("step"), QStringLiteral("Ok"), QString(), 0, {QStringLiteral("T")}});
        // Good steps equal the number of steps and none is bad, so the exit code of 0 hangs on the
        // uncertain ones alone.
        plan.good = c.uncertain;
        EXPECT_TRUE(planSummary(plan).contains(QString::fromLatin1(c.line))) << planSummary(plan).join(u'\n').toStdString();
    }
}
