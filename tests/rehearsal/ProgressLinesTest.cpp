// Headless progress of a snapshot: quiet for a short one; for a long one a
// line at most every two seconds and one as each table ends.
#include "engine/Progress.h"
#include "rehearsal/Snapshot.h"

#include "engine/Session.h"
#include "support/fixtures/StandInDb.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dbu::rehearsal {
namespace {

using test::openStandIn;
using test::smallDump;
using test::StandInDb;

TEST(ProgressLines, QuietWithinTwoSecondsThenAtMostEveryTwoAndAtEachTablesEnd)
{
    QString script = smallDump(QStringLiteral(
                                    "CREATE TABLE T(ID NUMBER(38),CONSTRAINT PK_T PRIMARY KEY (ID));\n"));
    for (int i = 1; i <= 1000; ++i)
        script += QStringLiteral("INSERT INTO T(ID) VALUES(%1);\n").arg(i);
    const StandInDb db{script};

    struct Case {
        const char *name;
        std::int64_t msPerReport;  // how far the clock moves between two reports
        QStringList lines;
    };
    // The copy of T reports at 0, 256, 512 and 768 rows and at its end.
    const Case cases[] = {
        {"a snapshot that ends within two seconds", 100, {}},
        {"lines once two seconds have passed",
         700,
         {"snapshot: T 768 of about 1000 rows (2 s)", "snapshot: T 1000 rows, done (2 s)"}},
        {"no two lines within two seconds but the table's end",
         1000,
         {"snapshot: T 512 of about 1000 rows (2 s)", "snapshot: T 1000 rows, done (4 s)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QStringList lines;
        std::int64_t reports = 0;
        ProgressLines progress;
        const auto live = db.connect();
        takeSnapshot(*live,
                     {QStringLiteral("U"), QStringLiteral("test"), dir.filePath(QStringLiteral("s.sql")),
                      defaultRowLimit, QSet<QString>{"T"}, openStandIn, {}},
                     [&](const ProgressState &p) {
                         const double seconds = double(reports++ * c.msPerReport) / 1000;
                         if (const std::optional<QString> line = progress.next(p, seconds))
                             lines << *line;
                     });
        EXPECT_EQ(lines, c.lines);
    }
}

} // namespace
} // namespace dbu::rehearsal
