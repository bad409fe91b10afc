// A snapshot says what it is: one changed or cut short after it was taken is
// refused, its record of what it holds never trusted on its own.
#include "rehearsal/Snapshot.h"
#include "rehearsal/SnapshotSeal.h"
#include "support/Files.h"

#include "emulator/storage/DumpReader.h"
#include "engine/Session.h"
#include "support/fixtures/StandInDb.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace dbu::rehearsal {
namespace {

using test::fileBytes;
using test::openStandIn;
using test::StandInDb;
using test::writeWholeFile;

// Rows of a table cut at two of three, one of whose texts spans lines that
// look like the snapshot's own record.
const char *const source = "CREATE USER U IDENTIFIED BY p;\n"
                           "CREATE TABLE T(ID NUMBER(38),NOTE VARCHAR2(200),CONSTRAINT PK_T PRIMARY KEY (ID));\n"
                           "INSERT INTO T(ID,NOTE) VALUES(1,'first\n"
                           "-- rehearsal cut: X 1 2 row limit\n"
                           "-- rehearsal not held: TABLE\tY\tY\tnone');\n"
                           "INSERT INTO T(ID,NOTE) VALUES(2,'second');\n"
                           "INSERT INTO T(ID,NOTE) VALUES(3,'third');\n";

// One snapshot is taken and kept as bytes; each case writes its own variant to a second file and
// reads that. The unchanged bytes go through the same steps first, which shows that a later
// refusal comes from the change and not from the writing.
TEST(SnapshotSeal, AChangedOrCutShortSnapshotIsRefused)
{
    const StandInDb db{QString::fromUtf8(source)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("snapshot.sql"));
    {
        const auto live = db.connect();
        // The limit of 2 against three rows gives the snapshot a cut to record, which the checks
        // below need.
        takeSnapshot(*live, {QStringLiteral("U"), QStringLiteral("test"), path, 2, QSet<QString>{"T"}, openStandIn, {}});
    }
    const QByteArray taken = fileBytes(path);
    ASSERT_TRUE(taken.startsWith(snapshotHeader));
    // Both searches begin with a line break, so they match only at the start of a line, and the
    // offsets point at that break: left(record + 1) keeps the break and drops the record from its
    // first character on.
    const qsizetype record = taken.indexOf("\n-- rehearsal source: ");
    const qsizetype digest = taken.indexOf("\n-- rehearsal digest: blake2b-256 ");
    ASSERT_GT(record, 0);
    ASSERT_GT(digest, record);

    // The record read back is the one written at the end, not lines of a row.
    const SnapshotInfo info = readSnapshotInfo(path);
    // The text of row 1 holds one line about a cut of X and one about an object not held. A reader
    // that took such lines from anywhere would report two cuts and one object not held, rather
    // than T's cut alone.
    ASSERT_EQ(info.cut.size(), 1u);
    EXPECT_EQ(info.cut[0].table, QStringLiteral("T"));
    EXPECT_TRUE(info.notHeld.empty());
    EXPECT_EQ(emulator::loadDump(path).findTable(QStringLiteral("T"))->rows.size(), 2u);

    struct Case {
        const char *name;
        std::function<QByteArray(QByteArray)> change;
        const char *message;  // empty: not refused
        bool isSnapshot = true;
    };
    // The lambdas take the bytes by value, so taken stays whole for the next case. Turning
    // 'second' into 'secund' keeps the length, so a check of size alone would not notice it.
    const Case cases[] = {
        {"as taken", [](QByteArray b) { return b; }, ""},
        {"the record's cut lines removed",
         [](QByteArray b) {
             // Removes the line with its line break. The T in the marker keeps the search off the
             // look-alike line in row 1, which names X.
             const qsizetype at = b.indexOf("-- rehearsal cut: T ");
             return b.remove(at, b.indexOf('\n', at) + 1 - at);
         },
         "was changed after it was taken: its content does not match its digest"},
        {"cut short before its record", [&](QByteArray b) { return b.left(record + 1); },
         "is cut short: it ends before its digest"},
        {"cut short inside a row", [&](QByteArray b) { return b.left(b.indexOf("'second'")); },
         "is cut short: it ends before its digest"},
        {"its digest line lost", [&](QByteArray b) { return b.left(digest + 1); }, "is cut short"},
        {"a row's value changed", [](QByteArray b) { return b.replace("'second'", "'secund'"); },
         "its content does not match its digest"},
        {"a line added after its digest", [](QByteArray b) { return b + "INSERT INTO T(ID,NOTE) VALUES(4,'x');\n"; },
         "it goes on after its digest"},
        {"taken before snapshots had a digest", [](QByteArray b) { return b.mid(snapshotHeader.size()); },
         "was taken by an earlier dbupdate and carries no digest"},
        {"a stand-in dump, no snapshot", [](QByteArray) { return QByteArray(source); },
         "is not a snapshot for a rehearsal", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString changed = dir.filePath(QStringLiteral("changed.sql"));
        ASSERT_TRUE(writeWholeFile(changed, c.change(taken)));
        try {
            readSnapshotInfo(changed);
            // Reached only when the read succeeded, so a case that expects a refusal fails here
            // and shows the message it was waiting for.
            EXPECT_STREQ(c.message, "");
        } catch (const RefusedSnapshot &e) {
            EXPECT_TRUE(c.isSnapshot);
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(changed)) << e.message().toStdString();
        } catch (const DbError &e) {
            // A file that never was a snapshot must end in a DbError other than RefusedSnapshot,
            // which keeps it apart from a damaged snapshot.
            EXPECT_FALSE(c.isSnapshot) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

} // namespace
} // namespace dbu::rehearsal
