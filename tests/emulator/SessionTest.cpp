// The session: logon, journal and injected faults.
#include "StandInHelpers.h"
#include "engine/ConnectionString.h"
#include "emulator/session/EmulatorSession.h"
#include "emulator/Faults.h"
#include "engine/Progress.h"
#include "support/fixtures/StandInDb.h"

#include <QFile>

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

const char *const script = "CREATE USER METER IDENTIFIED BY \"Se;cr=et\";\nCREATE TABLE A(X NUMBER(38));\n";

QString connectAs(const StandInDb &db, const QString &user, const QString &password)
{
    auto s = emulator::createSession();
    return okOrMessage([&] { s->connect(buildConnectionString(QStringLiteral("Emulator"), password, user, db.path())); });
}

TEST(Session, LogonChecksUserWithoutCaseAndPasswordExactly)
{
    const StandInDb db{QString::fromUtf8(script)};
    const QString denied = QStringLiteral("ORA-01017: invalid username/password; logon denied");
    EXPECT_EQ(connectAs(db, QStringLiteral("meter"), QStringLiteral("Se;cr=et")), "Ok");
    EXPECT_EQ(connectAs(db, QStringLiteral("METER"), QStringLiteral("se;cr=et")), denied);
    EXPECT_EQ(connectAs(db, QStringLiteral("OTHER"), QStringLiteral("Se;cr=et")), denied);
    const QStringList journal = db.journal();
    EXPECT_EQ(journal.first(), "connect meter");
    EXPECT_TRUE(journal.contains("error " + denied));
    for (const QString &line : journal)
        EXPECT_FALSE(line.contains(QStringLiteral("cr=et"), Qt::CaseInsensitive)) << line.toStdString();
}

TEST(Session, JournalRecordsEveryStatementAndItsError)
{
    const StandInDb db{QString::fromUtf8(script)};
    auto s = db.connect();
    exec(*s, QStringLiteral("INSERT INTO A(X) VALUES(1)"));
    first(*s, QStringLiteral("SELECT nope FROM a"));
    exec(*s, QStringLiteral("CREATE USER X IDENTIFIED BY topsecret"));
    EXPECT_EQ(db.journal(), (QStringList{"connect METER", "exec INSERT INTO A(X) VALUES(1)", "open SELECT nope FROM a",
                                         "error ORA-00904: \"NOPE\": invalid identifier",
                                         "exec CREATE USER X IDENTIFIED BY ***",
                                         "error ORA-01031: insufficient privileges"}));
}

// Opening reads the dump in pieces and tells a watcher the bytes read of the
// file's size; a cancel between pieces leaves the file as it was and the
// database free for the next session.
TEST(Session, OpeningTellsTheBytesReadAndCanBeCancelled)
{
    struct Sink : ProgressWatcher {
        std::vector<ProgressState> seen;
        std::size_t stopAt = 0;  // 0: never
        void update(const ProgressState &s) override { seen.push_back(s); }
        bool cancelRequested() const override { return seen.size() == stopAt; }
    };
    const StandInDb db(demoWithPowerRows(20000));
    QFile file(db.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const QString connection = db.connectionString();

    Sink watched;
    {
        const progress::Watch watch(&watched);
        emulator::createSession()->connect(connection);
    }
    ASSERT_GE(watched.seen.size(), 3u);
    std::int64_t last = 0;
    for (const ProgressState &s : watched.seen) {
        EXPECT_EQ(s.stage, ProgressStage::OpeningDatabase);
        EXPECT_EQ(s.total, before.size());
        EXPECT_GT(s.done, last);
        last = s.done;
    }
    EXPECT_EQ(last, before.size());

    Sink cancelling;
    cancelling.stopAt = 2;
    {
        const progress::Watch watch(&cancelling);
        EXPECT_THROW(emulator::createSession()->connect(connection), WorkCancelled);
    }
    EXPECT_EQ(cancelling.seen.size(), 2u);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == before);
    EXPECT_NO_THROW(db.connect());
}

TEST(Session, FaultsFireAtExactlyTheKthStatement)
{
    const StandInDb db{QString::fromUtf8(script)};
    auto s = db.connect();
    const QString busy =
        QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
    const QString full = QStringLiteral("ORA-01653: unable to extend table by 128 in tablespace USERS");
    const QString lost = QStringLiteral("ORA-03113: end-of-file on communication channel");

    emulator::faults::set(emulator::faults::Kind::Fail, 2);
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO A(X) VALUES(1)")), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO A(X) VALUES(2)")), full);
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO A(X) VALUES(3)")), "Ok");
    EXPECT_EQ(emulator::faults::statementsCounted(), 3);

    // Busy twice from the second on: the second and third are refused.
    emulator::faults::set(emulator::faults::Kind::Busy, 2, 2);
    EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM A")), "2");
    EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM A")), busy);
    EXPECT_EQ(exec(*s, QStringLiteral("DELETE FROM A WHERE X = 3")), busy);
    EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM A")), "2");

    emulator::faults::set(emulator::faults::Kind::Lost, 2);
    EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM A")), "2");
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO A(X) VALUES(4)")), lost);
    EXPECT_EQ(first(*s, QStringLiteral("SELECT COUNT(*) FROM A")), lost);
    emulator::faults::clear();
    EXPECT_EQ(db.query(QStringLiteral("SELECT X FROM A")), (std::vector<QStringList>{{"1"}, {"3"}}));
}

} // namespace
} // namespace dbu::test
