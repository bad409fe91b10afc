// The SQL console program: what it prints, its exit statuses, how it reads
// its input, read-only, and the listing of a redo log.
#include "support/Files.h"
#include "support/fixtures/StandInDb.h"
#include "StandInHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

struct ConsoleRun {
    int status;
    QString out;
    QString err;
};

constexpr int guardMs = 120000;

ConsoleRun console(const QStringList &arguments, const QByteArray &input)
{
    QProcess p;
    // Text: on Windows the console ends its lines with CR LF.
    p.start(QStringLiteral(DBUPDATE_SQL_PATH), arguments, QIODevice::ReadWrite | QIODevice::Text);
    p.write(input);
    p.closeWriteChannel();
    // A guard against a hang, not a measurement: a busy machine running
    // the sanitized build is slow.
    if (!p.waitForFinished(guardMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("did not end")};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

ConsoleRun console(const QStringList &arguments, const QString &input) { return console(arguments, input.toUtf8()); }

const char *const fixture = "CREATE TABLE T(A NUMBER(38),B NVARCHAR2(5));\n"
                            "INSERT INTO T(A,B) VALUES(1,NULL);\n"
                            "CREATE SEQUENCE S START WITH 1;\n";

TEST(Console, PrintsEachStatementsOutcomeInOrderAndGoesOnAfterAFailure)
{
    const StandInDb db{smallDump(QString::fromUtf8(fixture))};
    const ConsoleRun r = console({db.path()}, QStringLiteral("-- a comment\n"
                                                      "SELECT A, B FROM T;\n"
                                                      "INSERT INTO T(A,B) VALUES(2,'ж');\n"
                                                      "SELECT * FROM NOPE;\n"
                                                      "UPDATE T SET B = 'x'\n  WHERE A > 0;\n"
                                                      "CREATE OR REPLACE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW\n"
                                                      "BEGIN\n  SELECT S.NEXTVAL INTO :NEW.A FROM DUAL;\nEND;\n/\n"
                                                      "SELECT A, B FROM T WHERE A = 2;"));
    EXPECT_EQ(r.out, QStringLiteral("A\tB\n1\t\n-- 1 row\n"
                                    "-- 1 row\n"
                                    "ORA-00942: table or view does not exist\n"
                                    "-- 2 rows\n"
                                    "-- ok\n"
                                    "A\tB\n2\tx\n-- 1 row\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(console({db.path()}, QStringLiteral("SELECT COUNT(*) FROM T;\n")).status, 0);
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM T")), (std::vector<QStringList>{{"2"}}));
}

TEST(Console, ReadOnlyNeverWritesAndRefusesChanges)
{
    const StandInDb db{smallDump(QString::fromUtf8(fixture))};
    const QByteArray before = fileBytes(db.path());
    const QString refused = QStringLiteral("ORA-16000: database or pluggable database open for read-only access\n");
    const ConsoleRun r = console({QStringLiteral("--read-only"), db.path()},
                          QStringLiteral("DELETE FROM T;\nSELECT S.NEXTVAL FROM DUAL;\nSELECT COUNT(*) FROM T;\n"));
    EXPECT_EQ(r.out, refused + refused + QStringLiteral("COUNT(*)\n1\n-- 1 row\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(fileBytes(db.path()), before);
    EXPECT_FALSE(QFile::exists(db.path() + QStringLiteral(".journal")));
}

using Rows = std::vector<QStringList>;

TEST(Console, ReadsStatementsAsScriptsAreWrittenAndRunsNothingUnfinished)
{
    const QString notRun = QStringLiteral("not run: the input ended before the statement's `;` (or `/`)\n");
    const QString count1 = QStringLiteral("COUNT(*)\n1\n-- 1 row\n");
    const struct {
        const char *what;
        QString input;
        QString out;
        const char *rowsAfter;  // SELECT COUNT(*) FROM T afterwards
        int status = 1;
    } cases[] = {
        {"a refused character fails its statement only",
         QStringLiteral("SELECT A FROM T WHERE A = #1;\nDELETE FROM T WHERE A = 1 $;\nSELECT COUNT(*) FROM T;\n"),
         QStringLiteral("ORA-00911: invalid character\nORA-00911: invalid character\n") + count1, "1"},
        {"NUL and a replacement character outside a string",
         QStringLiteral("SELECT A FROM T WHERE A = 1") + QChar(0) + QStringLiteral(";\nSELECT \uFFFD FROM T;\n") +
             QStringLiteral("SELECT COUNT(*) FROM T;\n"),
         QStringLiteral("ORA-00911: invalid character\nORA-00911: invalid character\n") + count1, "1"},
        {"a last statement without its ';'", QStringLiteral("SELECT COUNT(*) FROM T;\nDELETE FROM T"),
         count1 + notRun, "1"},
        {"a trigger without its closing '/'",
         QStringLiteral("CREATE OR REPLACE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW\nBEGIN\n  :NEW.B := 'x';\n"
                        "END;\nDELETE FROM T;\n"),
         notRun, "1"},
        {"an unclosed comment", QStringLiteral("SELECT COUNT(*) FROM T;\n/* a comment\nDELETE FROM T;\n"),
         count1 + QStringLiteral("not run: the input ended inside a comment\n"), "1"},
        {"an unclosed quote", QStringLiteral("DELETE FROM T WHERE B = 'x;\nSELECT COUNT(*) FROM T;\n"), notRun, "1"},
        {"a quote over lines holding ';'",
         QStringLiteral("INSERT INTO T(A,B) VALUES(2,'a;\nb');\nSELECT COUNT(*) FROM T;\n"),
         QStringLiteral("-- 1 row\nCOUNT(*)\n2\n-- 1 row\n"), "2", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandInDb db{smallDump(QString::fromUtf8(fixture))};
        const ConsoleRun r = console({db.path()}, c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM T")), (Rows{{QString::fromUtf8(c.rowsAfter)}}));
    }
}

// Bytes that are not UTF-8 fail their statement with ORA-00911, in a quoted
// text as outside one, and nothing is stored; a replacement character
// written as UTF-8 is a character like any other.
TEST(Console, BytesThatAreNotUtf8FailTheirStatement)
{
    const QString invalid = QStringLiteral("ORA-00911: invalid character\n");
    const struct {
        const char *what;
        QByteArray input;
        QString out;
        const char *rowsAfter;  // SELECT COUNT(*) FROM T afterwards
    } cases[] = {
        {"a byte of another character set in a quote", "INSERT INTO T(A,B) VALUES(2,'\xe9t\xe9');\n", invalid, "1"},
        {"an overlong form", "INSERT INTO T(A,B) VALUES(2,'\xc0\xaf');\n", invalid, "1"},
        {"an encoded surrogate", "INSERT INTO T(A,B) VALUES(2,'\xed\xa0\x80');\n", invalid, "1"},
        {"a character cut short", "INSERT INTO T(A,B) VALUES(2,'\xd0');\n", invalid, "1"},
        {"only the statement holding it",
         "INSERT INTO T(A,B) VALUES(2,'\xff'); INSERT INTO T(A,B) VALUES(3,'\xd0\xb6');\n",
         invalid + QStringLiteral("-- 1 row\n"), "2"},
        {"a replacement character written as UTF-8", "INSERT INTO T(A,B) VALUES(2,'\xef\xbf\xbd');\n",
         QStringLiteral("-- 1 row\n"), "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandInDb db{smallDump(QString::fromUtf8(fixture))};
        const ConsoleRun r = console({db.path()}, c.input);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM T")), (Rows{{QString::fromUtf8(c.rowsAfter)}}));
    }
}

TEST(Console, AStatementPastWhatTheParserTakesFailsAtOnce)
{
    const StandInDb db{smallDump(QString::fromUtf8(fixture))};
    QString sum = QStringLiteral("SELECT 1");
    while (sum.size() < 10 * 1024 * 1024)
        sum += QStringLiteral("+1");
    const ConsoleRun r = console({db.path()}, sum + QStringLiteral(" FROM DUAL;\nSELECT COUNT(*) FROM T;\n"));
    EXPECT_EQ(r.out, QStringLiteral("not run: the statement is longer than 1 MB, more than the stand-in parses; the "
                                    "rest of the input is not read\n"));
    EXPECT_EQ(r.status, 1);
}

// Each answer comes before the next statement is written.
TEST(Console, AnswersEachStatementAsSoonAsItIsComplete)
{
    const StandInDb db{smallDump(QString::fromUtf8(fixture))};
    QProcess p;
    p.start(QStringLiteral(DBUPDATE_SQL_PATH), {db.path()}, QIODevice::ReadWrite | QIODevice::Text);
    ASSERT_TRUE(p.waitForStarted());
    auto answer = [&](const QByteArray &statement) {
        p.write(statement);
        QByteArray out;
        while (!out.contains(" row\n") && p.waitForReadyRead(guardMs))
            out += p.readAllStandardOutput();
        return out;
    };
    EXPECT_EQ(answer("INSERT INTO T(A,B)\n VALUES(2,NULL);\n"), "-- 1 row\n");
    EXPECT_EQ(answer("SELECT COUNT(*) FROM T;\n"), "COUNT(*)\n2\n-- 1 row\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(guardMs));
    EXPECT_EQ(p.exitCode(), 0);
}

// A database in the middle of a session: committed rows live in its log.
TEST(Console, ReadOnlyShowsTheCommittedStateAndTheLogsRecordsAreListed)
{
    const StandInDb db{smallDump(QString::fromUtf8(fixture))};
    std::unique_ptr<Session> writer = db.connect();
    ASSERT_EQ(exec(*writer, QStringLiteral("INSERT INTO T(A,B) VALUES(S.NEXTVAL + 10,'new')")), "Ok");
    ASSERT_EQ(exec(*writer, QStringLiteral("CREATE OR REPLACE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW\n"
                                           "BEGIN\n  :NEW.B := 'x';\nEND;")),
              "Ok");
    ASSERT_EQ(exec(*writer, QStringLiteral("UPDATE T SET B = 'd' WHERE A = 1 AND SYSDATE > TO_DATE('2000-01-01', 'YYYY-MM-DD')")),
              "Ok");
    const QString log = db.path() + QStringLiteral(".redo");
    const QByteArray dumpBefore = fileBytes(db.path()), logBefore = fileBytes(log);

    const ConsoleRun shown = console({QStringLiteral("--read-only"), db.path()},
                                     QStringLiteral("SELECT A, B FROM T ORDER BY A;\n"));
    EXPECT_EQ(shown.out, QStringLiteral("A\tB\n1\td\n11\tnew\n-- 2 rows\n"));
    EXPECT_EQ(shown.status, 0);

    const ConsoleRun listed = console({QStringLiteral("--redo-log"), log}, QString());
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(listed.out.contains(QStringLiteral("-- record 1 (its sequence numbers: 1)\n"
                                                   "INSERT INTO T(A,B) VALUES(S.NEXTVAL + 10,'new');\n"
                                                   "-- record 2\nCREATE OR REPLACE TRIGGER TR BEFORE INSERT ON T "
                                                   "FOR EACH ROW\nBEGIN\n  :NEW.B := 'x';\nEND;\n/\n")))
        << listed.out.toStdString();
    // The clock a statement drew is shown as the date it was.
    const QRegularExpression drawnDate(QStringLiteral("-- record 3 \\(its SYSDATE: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\nUPDATE T SET B"));
    EXPECT_TRUE(drawnDate.match(listed.out).hasMatch()) << listed.out.toStdString();

    // A changed byte in the first record: the listing names it and goes on.
    QByteArray spoiled = logBefore;
    spoiled[spoiled.indexOf("'new'") + 1] = 'N';
    const QString copy = db.path() + QStringLiteral(".spoiled");
    QFile f(copy);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(spoiled);
    f.close();
    const ConsoleRun damaged = console({QStringLiteral("--redo-log"), copy}, QString());
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(damaged.out.contains(QStringLiteral("does not match its checksum\n-- record 2\nCREATE OR REPLACE")))
        << damaged.out.toStdString();

    // A changed byte in the last record, complete by its length: named with
    // its place and the copy the next open keeps, not as a torn tail.
    QByteArray lastSpoiled = logBefore;
    const qsizetype lastByte = lastSpoiled.size() - 2;  // of the last payload, before its line feed
    lastSpoiled[lastByte] = lastSpoiled[lastByte] == 'x' ? 'y' : 'x';
    const qsizetype lastAt = lastSpoiled.lastIndexOf("\nR ") + 1;
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lastSpoiled);
    f.close();
    const ConsoleRun unchecked = console({QStringLiteral("--redo-log"), copy}, QString());
    EXPECT_TRUE(unchecked.out.contains(
        QStringLiteral(": at byte %1, complete by its length, it does not match its checksum").arg(lastAt)))
        << unchecked.out.toStdString();
    EXPECT_TRUE(unchecked.out.contains(
        QStringLiteral("The next open copies the log, byte for byte, to \"%1.unchecked-<time>\"").arg(copy)))
        << unchecked.out.toStdString();
    EXPECT_FALSE(unchecked.out.contains(QStringLiteral("torn tail"))) << unchecked.out.toStdString();

    EXPECT_EQ(fileBytes(db.path()), dumpBefore);
    EXPECT_EQ(fileBytes(log), logBefore);
}

// POSIX modes and a sparse file of 4 GiB.
#ifndef _WIN32
TEST(Console, AFileThatCannotBeReadIsRefusedInBothModes)
{
    const StandInDb db{smallDump(QString::fromUtf8(fixture))};
    const QString huge = db.path() + QStringLiteral(".huge");
    QFile::copy(db.path(), huge);
    ASSERT_EQ(truncate(QFile::encodeName(huge).constData(), (std::int64_t{4} << 30) + 1), 0);
    ASSERT_EQ(chmod(QFile::encodeName(db.path()).constData(), 0), 0);
    const struct {
        QString path;
        const char *reason;
    } cases[] = {
        {db.path(), "is unreadable: its permissions allow no reading"},
        {huge, "is larger than the stand-in's limit of 4 GiB"},
    };
    for (const auto &c : cases) {
        for (const QStringList &mode : {QStringList(), QStringList{QStringLiteral("--read-only")}}) {
            SCOPED_TRACE(c.path.toStdString() + mode.join(u' ').toStdString());
            const ConsoleRun r = console(mode + QStringList{c.path}, QStringLiteral("SELECT 1 FROM DUAL;\n"));
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, QStringLiteral("dbupdate-sql: The database file \"%1\" %2\n")
                                 .arg(c.path, QString::fromUtf8(c.reason)));
        }
    }
    chmod(QFile::encodeName(db.path()).constData(), 0600);
}
#endif

TEST(Console, ADatabaseThatCannotBeOpenedOrABadCommandLineGivesStatusTwo)
{
    const StandInDb db{smallDump(QString::fromUtf8(fixture))};
    const ConsoleRun missing = console({db.path() + QStringLiteral(".nope")}, QString());
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist"))) << missing.err.toStdString();
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_EQ(console({}, QString()).status, 2);
    EXPECT_EQ(console({QStringLiteral("--write"), db.path()}, QString()).status, 2);
}

} // namespace
} // namespace dbu::test
