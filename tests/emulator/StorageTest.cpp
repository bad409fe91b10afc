// The stand-in's storage: one session at a time, every committed change kept
// through a crash at any write, failed writes reported and taken back, files
// that cannot be a database refused, the dump's access, owner and links kept.
#include "StandInHelpers.h"
#include "emulator/storage/DumpWriter.h"
#include "emulator/Faults.h"
#include "emulator/storage/Storage.h"
#include "engine/DbError.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/fixtures/StandInDb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

namespace faults = emulator::faults;
using Rows = std::vector<QStringList>;

const char *const fixture = "CREATE USER U IDENTIFIED BY p;\n"
                            "CREATE TABLE A(ID NUMBER(38),NOTE NVARCHAR2(20),CONSTRAINT PK_A PRIMARY KEY (ID));\n"
                            "CREATE TABLE B(X NUMBER(38));\n"
                            "CREATE SEQUENCE SEQ_A;\n";

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The committed database as a dump, whether or not it was checkpointed.
QString committed(const QString &path) { return emulator::dumpText(emulator::readCommitted(path)); }

// The message a session's end failed with, or nothing when it ended well.
QString finishMessage(Session &s)
{
    try {
        s.finish();
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}

// A process that inserts two rows into A and dies without its session's end:
// the rows are in the redo log only, the dump as it was.
void diesAfterTwoRows(const StandInDb &db)
{
    inChild([&](int) {
        std::unique_ptr<Session> s;
        connectTo(db.path(), &s);
        exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(1,'one')"));
        exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(2,'two')"));
        _exit(0);
    });
}

// Files of the user's under every name a file set aside at about this time
// would ask for ("<path>.<what>-<time>"), for the next few seconds.
QStringList plantTimedNames(const QString &path, const QString &what, const QByteArray &bytes)
{
    QStringList planted;
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = -1; second <= 20; ++second) {
        const QString name =
            QStringLiteral("%1.%2-%3").arg(path, what, now.addSecs(second).toString(QStringLiteral("yyyyMMdd-HHmmss")));
        EXPECT_TRUE(writeWholeFile(name, bytes));
        planted << name;
    }
    return planted;
}

void say(int out, const QByteArray &text)
{
    if (!writeAll(out, text))
        _exit(9);
}

TEST(Storage, ASecondSessionIsRefusedAtOnceNamingTheHolderAndTouchesNoFile)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        close(ready[0]);
        std::unique_ptr<Session> s;
        say(ready[1], connectTo(db.path(), &s).toUtf8());
        char c;
        while (read(release[0], &c, 1) > 0) {
        }
        _exit(0);  // dies holding the session, as a crash would
    }
    close(release[0]);
    close(ready[1]);
    char answer[2] = {};
    ASSERT_EQ(read(ready[0], answer, 2), 2);
    ASSERT_EQ(QByteArray(answer, 2), "Ok");
    const QString folder = QFileInfo(db.path()).path();
    const QStringList files = filesIn(folder);
    const QByteArray journal = fileBytes(db.path() + QStringLiteral(".journal"));

    EXPECT_EQ(connectTo(db.path()),
              QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired (the "
                             "database file \"%1\" is in use by process %2)")
                  .arg(db.path())
                  .arg(holder));
    EXPECT_EQ(filesIn(folder), files);
    EXPECT_EQ(fileBytes(db.path() + QStringLiteral(".journal")), journal);

    // The holder's end, even without a goodbye, frees the database.
    close(release[1]);
    close(ready[0]);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(connectTo(db.path()), "Ok");
}

// A crash at each write, sync, rename and truncation of the storage, in
// turn: the database afterwards is exactly what was committed (a statement
// whose record reached the disk counts, even if its call never returned).
TEST(Storage, ACrashAtAnyWriteKeepsExactlyTheCommittedState)
{
    const QStringList script = {
        "INSERT INTO A(ID,NOTE) VALUES(SEQ_A.NEXTVAL,'one')",
        "INSERT INTO A(ID,NOTE) VALUES(SEQ_A.NEXTVAL,'two')",
        "ALTER TABLE A ADD (N NUMBER(38) DEFAULT 7)",
        "UPDATE A SET NOTE = 'uno' WHERE ID = 1",
        "DELETE FROM A WHERE ID = 2",
        "CREATE TABLE C(X NUMBER(38))",
        "INSERT INTO B(X) VALUES(1)",
    };
    QStringList states;
    {
        const StandInDb reference{QString::fromUtf8(fixture)};
        states << committed(reference.path());
        auto s = reference.connect();
        for (const QString &statement : script) {
            ASSERT_EQ(exec(*s, statement), "Ok") << statement.toStdString();
            states << committed(reference.path());
        }
    }
    ASSERT_TRUE(states.last().contains(QStringLiteral("INSERT INTO A(ID,NOTE,N) VALUES(1,'uno',7);")))
        << "a delete keeps the rows it does not match";
    int crashes = 0;
    for (int boundary = 1; boundary < 1000; ++boundary) {
        SCOPED_TRACE(boundary);
        const StandInDb db{QString::fromUtf8(fixture)};
        const ChildResult child = inChild([&](int out) {
            int step = 0;
            faults::setStorageHook([&](faults::StorageStep, const QString &) {
                if (++step == boundary)
                    _exit(3);
                return 0;
            });
            std::unique_ptr<Session> s;
            if (connectTo(db.path(), &s) != QLatin1String("Ok"))
                _exit(4);
            for (const QString &statement : script) {
                if (exec(*s, statement) != QLatin1String("Ok"))
                    _exit(5);
                say(out, "+");
            }
            s.reset();
        });
        ASSERT_TRUE(child.exitCode == 0 || child.exitCode == 3) << child.exitCode;
        const auto acknowledged = child.output.size();
        std::unique_ptr<Session> s;
        ASSERT_EQ(connectTo(db.path(), &s), "Ok");
        s.reset();
        const QString state = committed(db.path());
        const bool exact = state == states[acknowledged] ||
                           (acknowledged + 1 < states.size() && state == states[acknowledged + 1]);
        EXPECT_TRUE(exact) << "after " << acknowledged << " acknowledged statements:\n" << state.toStdString();
        EXPECT_EQ(filesIn(QFileInfo(db.path()).path()), (QStringList{"db.sql", "db.sql.journal"}));
        if (child.exitCode == 0)
            break;
        ++crashes;
    }
    EXPECT_GT(crashes, 20) << "every boundary was tried";
}

// A crashed session's log, then spoiled in one way or another.
TEST(Storage, ATornLastLogRecordIsDroppedAndADamagedOneRefused)
{
    const struct {
        const char *what;
        std::function<void(QByteArray &)> spoil;
        const char *outcome;  // rows of A, or a fragment of the error
    } cases[] = {
        {"as the crash left it", [](QByteArray &) {}, "one two"},
        {"a record cut off after its frame line", [](QByteArray &log) { log += "R 60 0123456789abcdef\nINSERT INT"; },
         "one two"},
        {"a record cut off in its frame line", [](QByteArray &log) { log += "R 6"; }, "one two"},
        {"the last record cut in half", [](QByteArray &log) { log.chop(10); }, "one"},
        {"a byte of the first record changed",
         [](QByteArray &log) { log[log.indexOf("'one'") + 1] = 'O'; },
         "is damaged: record 1 does not match its checksum"},
        {"garbage between records",
         [](QByteArray &log) { log.insert(log.indexOf("\nR ", log.indexOf("'one'")) + 1, "garbage\n"); },
         "is damaged: record 2 has no valid frame"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandInDb db{QString::fromUtf8(fixture)};
        diesAfterTwoRows(db);
        const QString log = db.path() + QStringLiteral(".redo");
        QByteArray bytes = fileBytes(log);
        ASSERT_TRUE(bytes.contains("'two'"));
        c.spoil(bytes);
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const QByteArray dumpBefore = fileBytes(db.path());

        std::unique_ptr<Session> s;
        const QString result = connectTo(db.path(), &s);
        const QString outcome = QString::fromUtf8(c.outcome);
        if (outcome.contains(QStringLiteral("damaged"))) {
            EXPECT_TRUE(result.contains(log) && result.contains(outcome)) << result.toStdString();
            EXPECT_EQ(fileBytes(db.path()), dumpBefore);
            EXPECT_EQ(fileBytes(log), bytes) << "the evidence is kept";
        } else {
            ASSERT_EQ(result, "Ok");
            QStringList notes;
            for (const QStringList &row : db.query(QStringLiteral("SELECT note FROM a")))
                notes << row;
            EXPECT_EQ(notes.join(u' '), outcome);
            EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(3,'three')")), "Ok");
        }
    }
}

// The clock and the sequences are not asked again when a log is replayed.
// What the stand-in says on stderr while `body` runs.
QStringList warningsOf(const std::function<void()> &body)
{
    static QStringList *said = nullptr;
    QStringList lines;
    said = &lines;
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { *said << text; });
    body();
    qInstallMessageHandler(before);
    said = nullptr;
    return lines;
}

// A last record complete by its length that fails its check may be a torn
// write or a durable change damaged since: the open keeps the log's bytes
// in a copy of a name no file has, says which record, where and the copy's
// name, and goes on without it. One cut short by the end stays a torn tail.
TEST(Storage, ALastRecordThatDoesNotCheckIsKeptInACopyAndSaid)
{
    const auto lastFrame = [](const QByteArray &log) { return log.lastIndexOf("\nR ") + 1; };
    const struct {
        const char *what;
        std::function<void(QByteArray &)> spoil;
        bool copied;
    } cases[] = {
        {"a byte of its statement changed", [](QByteArray &log) { log[log.indexOf("'two'") + 1] = 'T'; }, true},
        {"a digit of its check changed",
         [&](QByteArray &log) {
             const qsizetype end = log.indexOf('\n', lastFrame(log)) - 1;
             log[end] = log[end] == '0' ? '1' : '0';
         },
         true},
        {"its later bytes never written",
         [](QByteArray &log) { log.replace(log.size() - 9, 8, QByteArray(8, '\0')); }, true},
        {"cut short by the end of the file", [](QByteArray &log) { log.chop(10); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandInDb db{QString::fromUtf8(fixture)};
        const QString folder = QFileInfo(db.path()).path();
        diesAfterTwoRows(db);
        const QString log = db.path() + QStringLiteral(".redo");
        QByteArray bytes = fileBytes(log);
        const qsizetype offset = lastFrame(bytes);
        c.spoil(bytes);
        ASSERT_TRUE(writeWholeFile(log, bytes));
        const QByteArray precious("the user's own bytes\n");
        const QStringList planted = plantTimedNames(log, QStringLiteral("unchecked"), precious);

        std::unique_ptr<Session> s;
        QString result;
        const QStringList warnings = warningsOf([&] { result = connectTo(db.path(), &s); });
        ASSERT_EQ(result, "Ok");
        EXPECT_EQ(db.query(QStringLiteral("SELECT note FROM a")), (Rows{{"one"}}));
        for (const QString &name : planted)
            EXPECT_EQ(fileBytes(name), precious) << name.toStdString();
        QStringList copies = QDir(folder).entryList({QStringLiteral("db.sql.redo.unchecked-*")}, QDir::Files);
        for (const QString &name : planted)
            copies.removeOne(QFileInfo(name).fileName());
        const QString note = s->connectionDescription();
        if (!c.copied) {
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_TRUE(note.isEmpty()) << note.toStdString();
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(copies.size(), 1);
        const QString copy = QDir(folder).filePath(copies.first());
        EXPECT_EQ(fileBytes(copy), bytes) << "byte for byte";
        for (const QString &said : {note, warnings.join(u'\n')}) {
            EXPECT_TRUE(said.contains(QStringLiteral("ends with a record that did not check: record ")) &&
                        said.contains(QStringLiteral(", at byte %1, is complete by its length").arg(offset)) &&
                        said.contains(QStringLiteral("copied, byte for byte, to \"%1\"").arg(copy)))
                << said.toStdString();
        }
        // Then it goes on, and the next open has nothing to say.
        EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(3,'three')")), "Ok");
        s.reset();
        EXPECT_TRUE(warningsOf([&] { EXPECT_EQ(connectTo(db.path()), "Ok"); }).isEmpty());
        EXPECT_EQ(db.query(QStringLiteral("SELECT note FROM a ORDER BY id")), (Rows{{"one"}, {"three"}}));
    }
}

TEST(Storage, ReplayGivesTheRecordedDateAndSequenceNumbers)
{
    const StandInDb db{smallDump(QStringLiteral("CREATE TABLE A(ID NUMBER(38),D DATE);\n"
                                      "CREATE SEQUENCE SEQ_A START WITH 40;\n"))};
    const ChildResult child = inChild([&](int out) {
        std::unique_ptr<Session> s;
        connectTo(db.path(), &s);
        exec(*s, QStringLiteral("INSERT INTO A(ID,D) VALUES(SEQ_A.NEXTVAL,SYSDATE)"));
        first(*s, QStringLiteral("SELECT SEQ_A.NEXTVAL FROM DUAL"));  // a query moves the sequence too
        exec(*s, QStringLiteral("INSERT INTO A(ID,D) VALUES(SEQ_A.NEXTVAL,NULL)"));
        // A failed statement keeps the number it drew, as in Oracle.
        exec(*s, QStringLiteral("INSERT INTO A(ID,D) VALUES(SEQ_A.NEXTVAL,'not a date')"));
        say(out, first(*s, QStringLiteral("SELECT TO_CHAR(D,'YYYY-MM-DD HH24:MI:SS') FROM A WHERE ID = 40")).toUtf8());
        _exit(0);
    });
    ASSERT_EQ(child.output.size(), 19) << child.output.toStdString();
    // Long enough for a clock asked again to give another second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto s = db.connect();
    EXPECT_EQ(first(*s, QStringLiteral("SELECT TO_CHAR(D,'YYYY-MM-DD HH24:MI:SS') FROM A WHERE ID = 40")),
              QString::fromUtf8(child.output));
    EXPECT_EQ(db.query(QStringLiteral("SELECT id FROM a")), (Rows{{"40"}, {"42"}}));
    EXPECT_EQ(first(*s, QStringLiteral("SELECT SEQ_A.NEXTVAL FROM DUAL")), "44");
}

// A sequence reads back as it was from the dump a session's end writes and
// from the redo log of a session that died: over the whole 28-digit range,
// one step past its end, and after ALTER SEQUENCE. Each case draws with
// NEXTVAL where a statement says "draw".
TEST(Storage, EverySequenceReadsBackFromTheDumpAndFromTheRedoLog)
{
    const std::vector<QStringList> cases = {
        {"CREATE SEQUENCE S START WITH 9223372036854775807 NOCACHE", "draw", "draw"},
        {"CREATE SEQUENCE S START WITH 9999999999999999999999999990 INCREMENT BY 3 NOCACHE", "draw", "draw"},
        // One step past its end is a 29-digit number.
        {"CREATE SEQUENCE S INCREMENT BY 1000000000000000000000000000 START WITH 9000000000000000000000000000",
         "draw"},
        {"CREATE SEQUENCE S INCREMENT BY -1 MINVALUE -999999999999999999999999999 "
         "MAXVALUE -999999999999999999999999997 CYCLE NOCACHE", "draw", "draw", "draw"},
        {"CREATE SEQUENCE S", "draw", "ALTER SEQUENCE S INCREMENT BY 7 MAXVALUE 100 CYCLE CACHE 3", "draw"},
        {"CREATE SEQUENCE S START WITH 5", "draw", "ALTER SEQUENCE S INCREMENT BY -2", "draw", "draw"},
        // The new step leaves it more than one step past its new end.
        {"CREATE SEQUENCE S MAXVALUE 10 START WITH 8", "draw", "ALTER SEQUENCE S INCREMENT BY 5"},
        {"CREATE SEQUENCE S", "draw", "ALTER SEQUENCE S RESTART START WITH 1000000000000000000000000"},
        // Turned round before its first number: below its own MINVALUE of 1.
        {"CREATE SEQUENCE S", "ALTER SEQUENCE S INCREMENT BY -1"},
        {"CREATE SEQUENCE S INCREMENT BY -1", "ALTER SEQUENCE S INCREMENT BY 1"},
    };
    const QString empty = smallDump();
    const auto runCase = [](Session &s, const QStringList &statements) {
        for (const QString &statement : statements)
            if (statement == QLatin1String("draw"))
                first(s, QStringLiteral("SELECT S.NEXTVAL FROM DUAL"));
            else
                EXPECT_EQ(exec(s, statement), "Ok") << statement.toStdString();
    };
    // What the sequence is and gives next.
    const auto state = [](Session &s) {
        QStringList out{first(s, QStringLiteral("SELECT MIN_VALUE||' '||MAX_VALUE||' '||INCREMENT_BY||' '||CYCLE_FLAG"
                                                "||' '||ORDER_FLAG||' '||CACHE_SIZE FROM USER_SEQUENCES"))};
        for (int i = 0; i < 3; ++i)
            out << first(s, QStringLiteral("SELECT S.NEXTVAL FROM DUAL"));
        return out;
    };
    for (const QStringList &statements : cases) {
        const std::string name = statements.join(QStringLiteral("; ")).toStdString();
        const StandInDb live{empty}, dumped{empty}, logged{empty};
        QStringList expected;
        {
            auto s = live.connect();
            runCase(*s, statements);
            expected = state(*s);
        }
        {
            auto s = dumped.connect();
            runCase(*s, statements);
        }
        inChild([&](int) {
            std::unique_ptr<Session> s;
            connectTo(logged.path(), &s);
            runCase(*s, statements);
            _exit(0);
        });
        ASSERT_TRUE(QFileInfo::exists(logged.path() + QStringLiteral(".redo"))) << name;
        for (const StandInDb *db : {&dumped, &logged}) {
            std::unique_ptr<Session> s;
            ASSERT_EQ(connectTo(db->path(), &s), "Ok") << name;
            EXPECT_EQ(state(*s), expected) << name << (db == &dumped ? " (dump)" : " (redo log)");
        }
    }
}

// A log that outgrows its dump is folded into a checkpoint during the
// session; what the session holds for itself (its settings, CURRVAL) goes
// on into the new log, so that a crash after it replays as the session ran.
TEST(Storage, ACheckpointDuringTheSessionCarriesTheSessionOn)
{
    const StandInDb db{smallDump(QStringLiteral("CREATE TABLE A(ID NUMBER(38),D DATE);\n"
                                      "CREATE TABLE BIG(T NVARCHAR2(2000));\nCREATE SEQUENCE SEQ_A START WITH 7;\n"))};
    const ChildResult child = inChild([&](int out) {
        std::unique_ptr<Session> s;
        connectTo(db.path(), &s);
        exec(*s, QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD'"));
        first(*s, QStringLiteral("SELECT SEQ_A.NEXTVAL FROM DUAL"));
        const QString big = QStringLiteral("INSERT INTO BIG(T) VALUES('%1')").arg(QString(2000, QChar(0x44F)));
        const QString log = db.path() + QStringLiteral(".redo");
        // Until a checkpoint empties the log.
        qint64 before = 0;
        for (int i = 0; i < 400 && QFileInfo(log).size() >= before; ++i) {
            before = QFileInfo(log).size();
            exec(*s, big);
        }
        say(out, QByteArray::number(QFileInfo(log).size()));
        exec(*s, QStringLiteral("INSERT INTO A(ID,D) VALUES(SEQ_A.CURRVAL,'2024-05-06')"));
        _exit(0);
    });
    ASSERT_LT(child.output.toLongLong(), 100000) << "a checkpoint came during the session";
    EXPECT_EQ(db.query(QStringLiteral("SELECT id, TO_CHAR(d,'YYYY-MM-DD') FROM a")), (Rows{{"7", "2024-05-06"}}));
    auto s = db.connect();
    EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM big")).toInt() > 100, true);
    EXPECT_EQ(first(*s, QStringLiteral("SELECT SEQ_A.NEXTVAL FROM DUAL")), "8");
}

TEST(Storage, AFailedMultiPartAlterLeavesTheTableAsItWas)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    {
        auto s = db.connect();
        EXPECT_EQ(exec(*s, QStringLiteral("ALTER TABLE B ADD (Z NUMBER(38) CONSTRAINT PK_A PRIMARY KEY)")),
                  "ORA-02264: name already used by an existing constraint");
        EXPECT_EQ(exec(*s, QStringLiteral("ALTER TABLE B ADD (Y NUMBER(38) CONSTRAINT PK_B PRIMARY KEY,"
                                          "W NUMBER(38) CONSTRAINT PK_C PRIMARY KEY)")),
                  "ORA-02260: table can have only one primary key");
        EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM user_tab_columns WHERE table_name = 'B'")), "1");
        EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM user_indexes WHERE table_name = 'B'")), "0");
        EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO B(X) VALUES(1)")), "Ok");
    }
    EXPECT_TRUE(db.dumpText().contains(QStringLiteral("\nCREATE TABLE B(X NUMBER(38));\nINSERT INTO B(X) VALUES(1);\n")))
        << db.dumpText().toStdString();
}

// A write the system refuses fails the statement with the system's message
// and the file's path; memory stays what the files hold, and the session
// goes on once the cause is gone.
TEST(Storage, AFailedWriteSaysWhyAndTakesTheChangeBack)
{
    const struct {
        const char *what;
        faults::StorageStep step;
        int error;
        const char *message;
    } cases[] = {
        {"disk full", faults::StorageStep::Write, ENOSPC, "could not be written: No space left on device"},
        {"read-only file system", faults::StorageStep::Sync, EROFS,
         "could not be written to the disk: Read-only file system"},
        {"permission denied", faults::StorageStep::Write, EACCES, "could not be written: Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandInDb db{QString::fromUtf8(fixture)};
        auto s = db.connect();
        ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(1,'kept')")), "Ok");
        const QString log = db.path() + QStringLiteral(".redo");
        faults::setStorageHook([&](faults::StorageStep step, const QString &path) {
            return step == c.step && path == log ? c.error : 0;
        });
        const QString failed = exec(*s, QStringLiteral("ALTER TABLE A ADD (N NUMBER(38) DEFAULT 7)"));
        const QString again = exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(2,'lost')"));
        faults::setStorageHook({});
        EXPECT_EQ(failed, QStringLiteral("The file \"%1\" %2").arg(log, QString::fromUtf8(c.message)));
        EXPECT_EQ(again, failed) << "the same cause, told the same way";
        EXPECT_EQ(db.journal().last(), QStringLiteral("error ") + failed);
        EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM user_tab_columns WHERE table_name = 'A'")), "2");
        EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM A")), "1");
        EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(3,'after')")), "Ok");
        EXPECT_EQ(db.query(QStringLiteral("SELECT note FROM a")), (Rows{{"kept"}, {"after"}}));
    }
}

TEST(Storage, ACheckpointThatFailsAtTheEndLosesNothing)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    const QByteArray before = fileBytes(db.path());
    {
        auto s = db.connect();
        ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(1,'kept')")), "Ok");
        faults::setStorageHook([](faults::StorageStep step, const QString &path) {
            return step == faults::StorageStep::Write && path.endsWith(QLatin1String(".tmp")) ? ENOSPC : 0;
        });
    }
    faults::setStorageHook({});
    EXPECT_EQ(fileBytes(db.path()), before);
    EXPECT_EQ(filesIn(QFileInfo(db.path()).path()), (QStringList{"db.sql", "db.sql.journal", "db.sql.redo"}));
    {
        auto s = db.connect();
        EXPECT_EQ(first(*s, QStringLiteral("SELECT note FROM a")), "kept");
    }
    EXPECT_EQ(filesIn(QFileInfo(db.path()).path()), (QStringList{"db.sql", "db.sql.journal"}));
    EXPECT_TRUE(db.dumpText().contains(QStringLiteral("VALUES(1,'kept')")));
}

TEST(Storage, AFailedLastCheckpointIsReportedByTheSessionsEnd)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    std::unique_ptr<Session> s = db.connect();
    ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(1,'kept')")), "Ok");
    faults::setStorageHook([](faults::StorageStep step, const QString &path) {
        return step == faults::StorageStep::Write && path.endsWith(QLatin1String(".tmp")) ? ENOSPC : 0;
    });
    const QString message = finishMessage(*s);
    faults::setStorageHook({});
    EXPECT_TRUE(message.startsWith(QStringLiteral("the database file was not updated: The file \"")) &&
                message.endsWith(QStringLiteral("could not be written: No space left on device; its changes are "
                                                "safe in %1.redo")
                                     .arg(db.path())))
        << message.toStdString();
    s.reset();
    EXPECT_EQ(db.query(QStringLiteral("SELECT note FROM a")), (Rows{{"kept"}}));
}

// A log whose dump was changed or replaced after a crash holds committed
// rows the dump lacks: every open refuses it, naming both files, and
// neither file changes until the user moves one.
TEST(Storage, ALogOfAnotherDumpIsRefusedAndKept)
{
    const struct {
        const char *what;
        std::function<void(const QString &dump)> change;
    } cases[] = {
        {"one byte appended to the dump",
         [](const QString &dump) {
             QFile f(dump);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("\n");
         }},
        {"another database copied over it",
         [](const QString &dump) {
             QFile f(dump);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("CREATE USER U IDENTIFIED BY p;\nCREATE TABLE A(ID NUMBER(38),NOTE NVARCHAR2(20));\n");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandInDb db{QString::fromUtf8(fixture)};
        diesAfterTwoRows(db);
        c.change(db.path());
        const QString log = db.path() + QStringLiteral(".redo");
        const QByteArray dumpBefore = fileBytes(db.path()), logBefore = fileBytes(log);

        const QString refused = connectTo(db.path());
        EXPECT_TRUE(refused.startsWith(QStringLiteral("The redo log \"%1\" does not belong to the database file "
                                                      "\"%2\"")
                                           .arg(log, db.path())))
            << refused.toStdString();
        EXPECT_TRUE(refused.contains(QStringLiteral("keep both")) &&
                    refused.contains(QStringLiteral("dbupdate-sql --redo-log \"%1\" lists the log's 2 records")
                                         .arg(log)))
            << refused.toStdString();
        std::string readOnly;
        try {
            emulator::readCommitted(db.path());
        } catch (const DbError &e) {
            readOnly = e.message().toStdString();
        }
        EXPECT_EQ(readOnly, refused.toStdString()) << "a reader is refused the same way";
        EXPECT_EQ(fileBytes(db.path()), dumpBefore);
        EXPECT_EQ(fileBytes(log), logBefore);

        // Once the log is moved away, the file opens as it is.
        ASSERT_TRUE(QFile::rename(log, log + QStringLiteral(".kept")));
        EXPECT_EQ(connectTo(db.path()), "Ok");
        EXPECT_EQ(fileBytes(log + QStringLiteral(".kept")), logBefore);
    }
}

// A dump moved, copied over or removed while a session has it: the session's
// end writes its database beside it and keeps the log, and says so.
TEST(Storage, ADumpReplacedUnderTheSessionIsNeverOverwritten)
{
    const QByteArray other = "CREATE USER U IDENTIFIED BY p;\nCREATE TABLE OTHER(X NUMBER(38));\n";
    const struct {
        const char *what;
        std::function<void(const QString &dump)> change;
        bool replaced;
    } cases[] = {
        {"another file moved over it",
         [&](const QString &dump) {
             QFile f(dump + QStringLiteral(".new"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(other);
             f.close();
             ASSERT_EQ(rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(dump).constData()), 0);
         },
         true},
        {"another file copied over it",
         [&](const QString &dump) {
             QFile f(dump);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(other);
         },
         true},
        {"removed", [](const QString &dump) { ASSERT_TRUE(QFile::remove(dump)); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandInDb db{QString::fromUtf8(fixture)};
        const QString folder = QFileInfo(db.path()).path();
        std::unique_ptr<Session> s = db.connect();
        ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(1,'mine')")), "Ok");
        c.change(db.path());
        const QString message = finishMessage(*s);
        s.reset();
        const QStringList beside = QDir(folder).entryList({QStringLiteral("db.sql.session-*")}, QDir::Files);
        ASSERT_EQ(beside.size(), 1) << message.toStdString();
        const QString side = QDir(folder).filePath(beside.first());
        const QString log = db.path() + QStringLiteral(".redo");
        EXPECT_EQ(message, QStringLiteral("The database file \"%1\" was replaced or removed while the session had it "
                                          "open: the session's database was written to \"%2\" instead, and its redo "
                                          "log \"%3\" was kept. Neither was put in the place of the other: keep the "
                                          "one you want as \"%1\".")
                               .arg(db.path(), side, log));
        EXPECT_EQ(fileBytes(db.path()), c.replaced ? other : QByteArray());
        EXPECT_TRUE(QFile::exists(log));
        EXPECT_TRUE(fileBytes(side).contains("VALUES(1,'mine')"));
        if (c.replaced) {
            EXPECT_TRUE(connectTo(db.path()).contains(QStringLiteral("does not belong to the database file")));
        }
        // The file beside, put in the dump's place, is what the log's last
        // checkpoint named: it opens, and the log goes.
        ASSERT_TRUE(!QFile::exists(db.path()) || QFile::remove(db.path()));
        ASSERT_TRUE(QFile::rename(side, db.path()));
        EXPECT_EQ(db.query(QStringLiteral("SELECT note FROM a")), (Rows{{"mine"}}));
        EXPECT_EQ(connectTo(db.path()), "Ok");
        EXPECT_EQ(filesIn(folder), (QStringList{"db.sql", "db.sql.journal"}));
    }
}

// Each is refused at once with the reason, and no file appears anywhere.
// A session whose dump was replaced writes its database beside, under a
// name no file has: files of the user's that have the name it asks for keep
// every byte.
TEST(Storage, ADatabaseWrittenBesideTakesANameNoFileHas)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    const QString folder = QFileInfo(db.path()).path();
    const QByteArray precious("the user's own bytes\n");
    const QStringList planted = plantTimedNames(db.path(), QStringLiteral("session"), precious);
    std::unique_ptr<Session> s = db.connect();
    ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(1,'mine')")), "Ok");
    ASSERT_TRUE(QFile::remove(db.path()));
    const QString message = finishMessage(*s);
    s.reset();
    for (const QString &name : planted)
        EXPECT_EQ(fileBytes(name), precious) << name.toStdString();
    QStringList beside = QDir(folder).entryList({QStringLiteral("db.sql.session-*")}, QDir::Files);
    for (const QString &name : planted)
        beside.removeOne(QFileInfo(name).fileName());
    ASSERT_EQ(beside.size(), 1) << message.toStdString();
    EXPECT_TRUE(beside.first().endsWith(QStringLiteral("-2"))) << beside.first().toStdString();
    EXPECT_TRUE(message.contains(QDir(folder).filePath(beside.first()))) << message.toStdString();
    EXPECT_TRUE(fileBytes(QDir(folder).filePath(beside.first())).contains("VALUES(1,'mine')"));
}

// A session removes or replaces "<dump>.redo" only while it is the file
// the session wrote: a log moved away and another put in its place keeps
// every byte, and the checkpoint says so; a name left free takes a new log.
TEST(Storage, ALogReplacedUnderTheSessionIsLeftInPlace)
{
    const StandInDb other{QString::fromUtf8(fixture) + QStringLiteral("CREATE TABLE C(X NUMBER(38));\n")};
    diesAfterTwoRows(other);  // a log of another dump, with records
    const QByteArray planted = fileBytes(other.path() + QStringLiteral(".redo"));
    ASSERT_FALSE(planted.isEmpty());
    const struct {
        const char *what;
        bool plant;
    } cases[] = {
        {"moved away, another log put in its place", true},
        {"moved away, nothing in its place", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const StandInDb db{QString::fromUtf8(fixture)};
        const QString log = db.path() + QStringLiteral(".redo");
        const QString moved = db.path() + QStringLiteral(".moved");
        std::unique_ptr<Session> s = db.connect();
        ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(1,'mine')")), "Ok");
        ASSERT_TRUE(QFile::rename(log, moved));
        if (c.plant) {
            ASSERT_TRUE(writeWholeFile(log, planted));
        }
        ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(2,'also mine')")), "Ok");
        const QStringList warnings = warningsOf([&] { s->finish(); });
        s.reset();
        EXPECT_TRUE(fileText(db.path()).contains(QStringLiteral("'also mine'")));
        if (c.plant) {
            EXPECT_EQ(fileBytes(log), planted);
            EXPECT_TRUE(warnings.join(u'\n').contains(
                QStringLiteral("The redo log \"%1\" was replaced while the session had it open").arg(log)))
                << warnings.join(u'\n').toStdString();
            EXPECT_TRUE(connectTo(db.path()).contains(QStringLiteral("does not belong to the database file")));
        } else {
            EXPECT_FALSE(QFile::exists(log));
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        }
        EXPECT_TRUE(QFile::exists(moved)) << "the file the user moved stays";
    }
}

TEST(Storage, FilesThatCannotBeADatabaseAreRefusedWithoutCreatingAnyFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto make = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    const QString good = make(QStringLiteral("good.sql"), fixture);
    const QString readOnly = make(QStringLiteral("readonly.sql"), fixture);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString huge = make(QStringLiteral("huge.sql"), fixture);
    ASSERT_EQ(truncate(QFile::encodeName(huge).constData(), emulator::Storage::maxDumpBytes + 1), 0);
    const QString fifo = dir.filePath(QStringLiteral("fifo.sql"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString linked = dir.filePath(QStringLiteral("linked.sql"));
    ASSERT_EQ(link(QFile::encodeName(good).constData(), QFile::encodeName(linked).constData()), 0);
    QDir(folder).mkdir(QStringLiteral("folder.sql"));
    const QStringList before = filesIn(folder);

    const struct {
        QString path;
        const char *reason;
    } cases[] = {
        {dir.filePath(QStringLiteral("missing.sql")), "does not exist"},
        {dir.filePath(QStringLiteral("folder.sql")), "cannot be read: it is a folder"},
        {fifo, "cannot be read: it is not a regular file"},
        {QStringLiteral("/dev/zero"), "cannot be read: it is not a regular file"},
        {huge, "is larger than the stand-in's limit of 4 GiB"},
        {readOnly, "is read-only"},
        {linked, "has 2 hard links"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString result = connectTo(c.path);
        EXPECT_TRUE(result.startsWith(QStringLiteral("The database file \"%1\" %2").arg(c.path, QString::fromUtf8(c.reason))))
            << result.toStdString();
        EXPECT_EQ(filesIn(folder), before);
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/dev/zero.journal")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/dev/zero.lock")));
}

// "<dump>.lock" is written whatever it holds, so it is opened only when it
// is nothing but itself: a link, a second name of a file or no regular file
// is refused naming it, and what it stands for keeps every byte.
TEST(Storage, ALockFileThatIsALinkOrNoPlainFileIsRefusedUnwritten)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    const QString folder = QFileInfo(db.path()).path();
    const QString lock = db.path() + QStringLiteral(".lock");
    const QString victim = QDir(folder).filePath(QStringLiteral("victim.txt"));
    const QString absent = QDir(folder).filePath(QStringLiteral("absent.txt"));
    const QByteArray precious("the user's own bytes\n");
    const struct {
        const char *name;
        std::function<void()> plant;
        const char *reason;
    } cases[] = {
        {"a symbolic link", [&] { ASSERT_TRUE(QFile::link(victim, lock)); }, "is a symbolic link"},
        {"a link to nothing", [&] { ASSERT_TRUE(QFile::link(absent, lock)); }, "is a symbolic link"},
        {"a hard link",
         [&] { ASSERT_EQ(link(QFile::encodeName(victim).constData(), QFile::encodeName(lock).constData()), 0); },
         "has 2 names (hard links)"},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(QFile::encodeName(lock).constData(), 0600), 0); },
         "is not a regular file"},
        {"a folder", [&] { ASSERT_TRUE(QDir(folder).mkdir(QFileInfo(lock).fileName())); }, "could not be opened"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeWholeFile(victim, precious));
        c.plant();
        const QString result = connectTo(db.path());
        EXPECT_TRUE(result.startsWith(QStringLiteral("The lock file \"%1\" %2")
                                          .arg(emulator::native::resolvedPath(db.path()) + QStringLiteral(".lock"),
                                               QString::fromUtf8(c.reason))))
            << result.toStdString();
        EXPECT_EQ(fileBytes(victim), precious);
        EXPECT_FALSE(QFile::exists(absent));
        if (!QFile::remove(lock))
            QDir(folder).rmdir(QFileInfo(lock).fileName());
    }
    EXPECT_EQ(connectTo(db.path()), "Ok");
}

TEST(Storage, TheDumpKeepsItsAccessItsOwnerAndItsSymbolicLink)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    const QString target = dir.filePath(QStringLiteral("real/db.sql"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fixture);
    }
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(QFile::encodeName(target).constData(), 4321, 4322), 0);
    }
    const QString link = dir.filePath(QStringLiteral("db-link.sql"));
    ASSERT_TRUE(QFile::link(target, link));
    {
        std::unique_ptr<Session> s;
        ASSERT_EQ(connectTo(link, &s), "Ok");
        ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO B(X) VALUES(5)")), "Ok");
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(fileBytes(target).contains("INSERT INTO B(X) VALUES(5);"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("real"))), (QStringList{"db.sql"}));
}

} // namespace
} // namespace dbu::test
