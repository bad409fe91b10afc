// The file states a crash can leave, rebuilt from the bytes a session really
// wrote: an append torn at any byte, an append of which only the later page
// reached the disk, and a checkpoint whose steps reached it out of order.
// Each opens with exactly the committed statements.
#include "StandInHelpers.h"
#include "emulator/storage/DumpWriter.h"
#include "emulator/Faults.h"
#include "emulator/storage/Storage.h"
#include "support/Files.h"
#include "support/fixtures/StandInDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

namespace faults = emulator::faults;

constexpr qsizetype page = 4096;

const char *const fixture = "CREATE TABLE A(ID NUMBER(38),NOTE NVARCHAR2(20));\n"
                            "CREATE TABLE BIG(T NVARCHAR2(2000));\n"
                            "CREATE SEQUENCE SEQ_A;\n";

QString big(QChar c) { return QStringLiteral("INSERT INTO BIG(T) VALUES('%1')").arg(QString(1990, c)); }

// Records larger than a page, so that some cross one.
const QStringList script = {
    QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(SEQ_A.NEXTVAL,'one')"),
    big(QChar(0x436)),
    QStringLiteral("UPDATE A SET NOTE = 'uno' WHERE ID = 1"),
    big(QChar(0x44F)),
    big(u'x'),
    QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(SEQ_A.NEXTVAL,'two')"),
    QStringLiteral("DELETE FROM A WHERE ID = 1"),
};

QString committed(const QString &path) { return emulator::dumpText(emulator::readCommitted(path)); }

// One append to the log, as the storage's seam saw it: the log before the
// write, after it (at its sync), the dump meanwhile, and how many
// statements had returned.
struct Append {
    QByteArray before, after, dump;
    qsizetype acknowledged = 0;
};

// Runs the script on a fresh database, recording every append.
struct Recording {
    std::vector<Append> appends;
    QByteArray logAtEnd;  // the log as the session's last checkpoint began
    QStringList states;   // committed dumps after 0, 1, … statements
};

Recording record()
{
    Recording r;
    const StandInDb db{smallDump(QString::fromUtf8(fixture))};
    const QString log = db.path() + QStringLiteral(".redo");
    r.states << committed(db.path());
    qsizetype acknowledged = 0;
    std::optional<Append> open;
    faults::setStorageHook([&](faults::StorageStep step, const QString &path) {
        if (path != log)
            return 0;
        if (step == faults::StorageStep::Write)
            open = Append{fileBytes(log), {}, fileBytes(db.path()), acknowledged};
        if (step == faults::StorageStep::Sync && open) {
            open->after = fileBytes(log);
            r.appends.push_back(*open);
            open.reset();
        }
        return 0;
    });
    {
        std::unique_ptr<Session> s;
        EXPECT_EQ(connectTo(db.path(), &s), "Ok");
        for (const QString &statement : script) {
            EXPECT_EQ(exec(*s, statement), "Ok") << statement.toStdString();
            ++acknowledged;
            r.states << committed(db.path());
        }
        r.logAtEnd = fileBytes(log);
        s->finish();
    }
    faults::setStorageHook({});
    return r;
}

// The database that a dump and a log open as: through a session, which
// then ends, leaving only the dump and the journal.
QString opened(const QByteArray &dump, const QByteArray &log, QString *error = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sql"));
    EXPECT_TRUE(writeWholeFile(path, dump));
    EXPECT_TRUE(writeWholeFile(path + QStringLiteral(".redo"), log));
    std::unique_ptr<Session> s;
    const QString result = connectTo(path, &s);
    if (result != QLatin1String("Ok")) {
        if (error)
            *error = result;
        return QString();
    }
    s->finish();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(files, (QStringList{"db.sql", "db.sql.journal"}));
    return committed(path);
}

TEST(CrashStates, AnAppendTornAnywhereOrWithOnlyItsLaterPageLosesNothingCommitted)
{
    const Recording r = record();
    ASSERT_EQ(r.states.size(), script.size() + 1);
    int laterPageOnly = 0, torn = 0;
    for (const Append &a : r.appends) {
        if (a.acknowledged >= script.size())
            continue;  // the checkpoint's mark, which changes nothing
        SCOPED_TRACE(a.acknowledged);
        const QString before = r.states[a.acknowledged], after = r.states[a.acknowledged + 1];
        const qsizetype from = a.before.size(), to = a.after.size();
        ASSERT_GT(to, from);
        // Torn at any byte: read without a session, as a reader would.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sql"));
        ASSERT_TRUE(writeWholeFile(path, a.dump));
        for (qsizetype cut = from; cut < to; cut += std::max<qsizetype>(1, (to - from) / 64)) {
            ASSERT_TRUE(writeWholeFile(path + QStringLiteral(".redo"), a.after.left(cut)));
            EXPECT_EQ(committed(path), before) << "cut at " << cut;
            ++torn;
        }
        // Each later page written, the pages of the record before it not.
        for (qsizetype boundary = (from / page + 1) * page; boundary < to; boundary += page) {
            QByteArray log = a.after;
            log.replace(from, boundary - from, QByteArray(boundary - from, '\0'));
            EXPECT_EQ(opened(a.dump, log), before) << "pages before " << boundary << " lost";
            ++laterPageOnly;
        }
        EXPECT_EQ(opened(a.dump, a.after), after);
    }
    EXPECT_GE(laterPageOnly, 2) << "records crossed pages";
    EXPECT_GT(torn, 100);
}

// A crashed session's log is folded by the next session's open: a checkpoint
// (its mark in the old log, the dump renamed) and then a new log. Every
// order in which those reach the disk opens as the crashed session left it,
// and so does the state of a log reused in place whose truncate was lost.
TEST(CrashStates, ACheckpointReachingTheDiskOutOfOrderOpensAsCommitted)
{
    const Recording r = record();
    const QString all = r.states.last();
    const QByteArray original = r.appends.front().dump;
    const QByteArray crashedLog = r.logAtEnd;
    ASSERT_GT(crashedLog.size(), 2 * page);

    // The next session's open, recorded: the old log with its mark, the new
    // dump and the new log.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sql"));
    const QString logPath = path + QStringLiteral(".redo");
    ASSERT_TRUE(writeWholeFile(path, original));
    ASSERT_TRUE(writeWholeFile(logPath, crashedLog));
    QByteArray markedLog;
    faults::setStorageHook([&](faults::StorageStep step, const QString &p) {
        if (step == faults::StorageStep::Rename && p == path)
            markedLog = fileBytes(logPath);
        return 0;
    });
    std::unique_ptr<Session> s;
    ASSERT_EQ(connectTo(path, &s), "Ok");
    faults::setStorageHook({});
    const QByteArray newDump = fileBytes(path), newLog = fileBytes(logPath);
    s.reset();
    ASSERT_GT(markedLog.size(), crashedLog.size()) << "the checkpoint marked the log it folds";
    ASSERT_NE(newDump, original);

    QByteArray inPlace = newLog;  // the new header over the old log's first page
    inPlace += QByteArray(page - inPlace.size(), '\0');
    inPlace += markedLog.mid(page);
    const struct {
        const char *what;
        QByteArray dump, log;
    } cases[] = {
        {"crashed", original, crashedLog},
        {"mark written, dump not renamed", original, markedLog},
        {"dump renamed, new log lost", newDump, markedLog},
        {"dump renamed, new log in place", newDump, newLog},
        {"log reused in place, its truncate lost", newDump, inPlace},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        EXPECT_EQ(opened(c.dump, c.log, &error), all) << error.toStdString();
    }
}

} // namespace
} // namespace dbu::test
