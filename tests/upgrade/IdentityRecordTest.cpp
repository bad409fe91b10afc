#include "engine/DbError.h"
#include "engine/StepRunner.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"
#include "support/StepTest.h"
#include "support/fixtures/BaseLevel.h"
#include "engine/WorkstationZone.h"
#include "upgrade/IdentityRecord.h"
#include "upgrade/Sequence.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

using namespace dbu;
using dbu::test::RecordingLog;
using dbu::test::ScriptedSession;

namespace {

const QString tableProbe = "SELECT COUNT(*) FROM user_tables WHERE table_name = 'DATABASE_INFO'";
const QString indexProbe = "SELECT COUNT(*) FROM user_indexes WHERE index_name = 'DATABASE_INFO_ONE_ROW'";
const QString recordProbe = "SELECT * FROM DATABASE_INFO";
const QString timeZoneProbe = "SELECT SESSIONTIMEZONE FROM DUAL";
const QString createTable =
    "CREATE TABLE DATABASE_INFO(INSTANCE_ID NUMBER(38) NOT NULL,BIAS_TIME_ZONE NUMBER(38) NOT NULL,VERSION "
    "NVARCHAR2(10) NOT NULL,CREATE_DATE DATE NOT NULL) TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) "
    "LOGGING";
const QString createIndex = "CREATE UNIQUE INDEX DATABASE_INFO_ONE_ROW ON DATABASE_INFO('1')";
const QStringList freshCaptions = {"Создание таблицы \"Database_Info\"", "Уникальный индекс таблицы \"Database_Info\"",
                                   "Заполнение таблицы \"Database_Info\""};
const QRegularExpression insertPattern(
    R"(^INSERT INTO DATABASE_INFO \(INSTANCE_ID,BIAS_TIME_ZONE,VERSION,CREATE_DATE\) VALUES \((\d+),(-?\d+),'7\.5',\(SELECT SYSDATE FROM DUAL\)\)$)");

// Sets TZ for the lifetime of the object, so the workstation's zone is known.
class LocalZone {
public:
    explicit LocalZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
    }

private:
    bool m_had;
    QByteArray m_old;
};

struct IdentityRecordSteps : dbu::test::StepTest {
    void tablePresent()
    {
        session.onCount(tableProbe, 1);
        session.onCount(indexProbe, 1);
    }
    // The insert the fill ran, with its instance number and offset.
    std::optional<std::pair<qint64, int>> filled() const
    {
        for (const QString &call : session.statements()) {
            const auto m = insertPattern.match(call.mid(5));
            if (call.startsWith("exec ") && m.hasMatch())
                return std::pair{m.captured(1).toLongLong(), m.captured(2).toInt()};
        }
        return std::nullopt;
    }
};

} // namespace

TEST(SessionTimeZone, OffsetsInMinutesEastOfUtc)
{
    const struct {
        const char *text;
        std::optional<int> minutes;
    } cases[] = {
        {"+03:00", 180}, {"-05:00", -300}, {"+05:30", 330}, {"-03:30", -210}, {"+00:00", 0},
        {"+14:00", 840}, {"03:00", std::nullopt}, // the first character is the sign, whatever it is
        {" 03:00", 180}, {"+03X30", 210},         // the separator is not looked at
        {"Europe/Moscow", std::nullopt}, {"", std::nullopt}, {"+03", std::nullopt}, {"+3:00", std::nullopt},
        {"+0a:00", std::nullopt}, {"+-3:00", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(offsetFromSessionTimeZone(QString::fromUtf8(c.text)), c.minutes) << c.text;
}

TEST_F(IdentityRecordSteps, MissingTableIsCreatedIndexedAndFilled)
{
    session.onOpenValue(timeZoneProbe, "SESSIONTIMEZONE", "-03:30");
    IdentityRecord(run);
    EXPECT_EQ(log.captions(), freshCaptions);
    const QStringList calls = session.statements();
    ASSERT_EQ(calls.size(), 6);
    EXPECT_EQ(calls.mid(0, 5), (QStringList{"open " + tableProbe, "exec " + createTable, "exec " + createIndex,
                                            "open " + recordProbe, "open " + timeZoneProbe}));
    const auto fill = filled();
    ASSERT_TRUE(fill) << calls[5].toStdString();
    EXPECT_GE(fill->first, 0);
    EXPECT_LE(fill->first, 2147483646);
    EXPECT_EQ(fill->second, -210);
}

TEST_F(IdentityRecordSteps, EmptyTableIsOnlyFilled)
{
    tablePresent();
    session.onOpenValue(timeZoneProbe, "SESSIONTIMEZONE", "+03:00");
    IdentityRecord(run);
    EXPECT_EQ(log.captions(), QStringList{freshCaptions.last()});
    ASSERT_TRUE(filled());
    EXPECT_EQ(filled()->second, 180);
}

TEST_F(IdentityRecordSteps, UnreadableSessionZoneFallsBackToTheWorkstation)
{
#ifdef _WIN32
    GTEST_SKIP() << "a Windows process takes its zone from the system, not from TZ; tests/windows sets it per run";
#endif
    const LocalZone moscow("Europe/Moscow");
    for (const bool queryFails : {false, true}) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r(s, l);
        s.onCount(tableProbe, 1);
        s.onCount(indexProbe, 1);
        if (queryFails)
            s.fail(timeZoneProbe, "ORA-00904: \"SESSIONTIMEZONE\": invalid identifier");
        else
            s.onOpenValue(timeZoneProbe, "SESSIONTIMEZONE", "Europe/Moscow");
        IdentityRecord(r);
        EXPECT_EQ(l.captions(), QStringList{freshCaptions.last()}) << "nothing is logged for the fallback";
        const auto m = insertPattern.match(s.statements().last().mid(5));
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(2).toInt(), 180);
        EXPECT_FALSE(s.isOpen());
    }
}

TEST(WorkstationZone, StandardOffsetWithoutDaylightSaving)
{
#ifdef _WIN32
    GTEST_SKIP() << "a Windows process takes its zone from the system, not from TZ; tests/windows sets it per run";
#endif
    const LocalZone newYork("America/New_York");
    EXPECT_EQ(workstationOffsetMinutes(), -300);
}

TEST_F(IdentityRecordSteps, VersionIsSetUnlessTheFirstRowSaysExactly75)
{
    const struct {
        QVariantList versions;
        bool update;
    } cases[] = {
        {{"7.5"}, false}, {{"7.4"}, true},       {{" 7.5 "}, true}, {{"7.6"}, true},
        {{QVariant()}, true}, {{"7.4", "7.5"}, true}, {{"7.5", "7.4"}, false},
    };
    for (const auto &c : cases) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r(s, l);
        s.onCount(tableProbe, 1);
        s.onCount(indexProbe, 1);
        ScriptedSession::Result result{{"INSTANCE_ID", "VERSION"}, {}};
        for (const QVariant &v : c.versions)
            result.rows.push_back({7, v});
        s.onOpen(recordProbe, result);
        IdentityRecord(r);
        const QString label = c.versions.first().toString();
        if (c.update) {
            EXPECT_EQ(s.statements().last(), "exec UPDATE DATABASE_INFO SET VERSION = '7.5'") << label.toStdString();
            EXPECT_EQ(l.captions(), QStringList{"Версия 7.5"}) << label.toStdString();
        } else {
            EXPECT_TRUE(l.rows.empty()) << label.toStdString();
        }
        EXPECT_FALSE(s.isOpen());
    }
}

TEST_F(IdentityRecordSteps, FailedCreationStillTriesTheIndexThenTheRecordProbeEndsTheRun)
{
    session.fail(createTable, "ORA-00959: tablespace 'USERS' does not exist");
    session.fail(createIndex, "ORA-00942: table or view does not exist");
    session.fail(recordProbe, "ORA-00942: table or view does not exist");
    EXPECT_THROW(IdentityRecord(run), DbError);
    EXPECT_EQ(log.captions(), freshCaptions.mid(0, 2));
    EXPECT_EQ(run.bad, 2);
}

namespace {

// Only what the identity record touches: the session zone and DATABASE_INFO.
QString identityDump(const QString &timeZone, const QString &tableAndRows)
{
    return "CREATE USER owner IDENTIFIED BY secret;\nALTER SESSION SET TIME_ZONE = '" + timeZone + "';\n" +
           tableAndRows;
}

const QString infoTable = createTable + ";\n";
const QString infoIndex = createIndex + ";\n";

QString infoRow(const char *version)
{
    return QStringLiteral("INSERT INTO DATABASE_INFO (INSTANCE_ID,BIAS_TIME_ZONE,VERSION,CREATE_DATE) VALUES "
                          "(42,180,'%1',SYSDATE);\n")
        .arg(QString::fromUtf8(version));
}

} // namespace

TEST(IdentityRecordOnTheStandIn, FreshDatabaseGetsOneRecordThenNothingLeftToDo)
{
    const dbu::test::StandInDb db(identityDump("-05:00", {}));
    const auto first = dbu::test::runPhases(db, {IdentityRecord});
    EXPECT_EQ(first.captions(), freshCaptions);
    EXPECT_TRUE(dbu::test::failures(first).isEmpty()) << dbu::test::failures(first).join('\n').toStdString();
    const auto rows = db.query("SELECT instance_id, bias_time_zone, version FROM database_info");
    ASSERT_EQ(rows.size(), 1u);
    const qint64 instance = rows[0][0].toLongLong();
    EXPECT_GE(instance, 0);
    EXPECT_LE(instance, 2147483646);
    EXPECT_EQ(rows[0].mid(1), (QStringList{"-300", "7.5"}));

    EXPECT_TRUE(dbu::test::runPhases(db, {IdentityRecord}).rows.empty());

    const auto session = db.connect();
    session->setText("INSERT INTO DATABASE_INFO (INSTANCE_ID,BIAS_TIME_ZONE,VERSION,CREATE_DATE) VALUES "
                     "(1,0,'7.5',SYSDATE)");
    try {
        session->execute();
        ADD_FAILURE() << "the one-row index let a second row in";
    } catch (const DbError &error) {
        EXPECT_TRUE(error.message().startsWith("ORA-00001")) << error.message().toStdString();
    }
}

TEST(IdentityRecordOnTheStandIn, EmptyTableIsOnlyFilled)
{
    const dbu::test::StandInDb db(identityDump("+05:30", infoTable + infoIndex));
    const auto log = dbu::test::runPhases(db, {IdentityRecord});
    EXPECT_EQ(log.captions(), QStringList{freshCaptions.last()});
    EXPECT_EQ(db.query("SELECT bias_time_zone, version FROM database_info"),
              (std::vector<QStringList>{{"330", "7.5"}}));
}

TEST(IdentityRecordOnTheStandIn, AnyOtherVersionIsSetInEveryRow)
{
    const struct {
        QString rows;
        bool update;
    } cases[] = {
        {infoIndex + infoRow("7.4"), true},
        {infoIndex + infoRow(" 7.5 "), true},
        {infoIndex + infoRow("7.5"), false},
    };
    for (const auto &c : cases) {
        const dbu::test::StandInDb db(identityDump("+03:00", infoTable + c.rows));
        const auto log = dbu::test::runPhases(db, {IdentityRecord});
        EXPECT_EQ(log.captions(), c.update ? QStringList{"Версия 7.5"} : QStringList{}) << c.rows.toStdString();
        for (const QStringList &row : db.query("SELECT version, instance_id FROM database_info"))
            EXPECT_EQ(row, (QStringList{"7.5", "42"})) << c.rows.toStdString();
    }
}

// A run cut off right after the creation leaves the table without its index:
// the next run creates it as the same step. With several rows the index can
// never be built, and the failure shows on every run.
TEST(IdentityRecordOnTheStandIn, MissingOneRowIndexIsCreatedLater)
{
    const struct {
        QString rows;
        QString indexResult;
    } cases[] = {
        {infoRow("7.5"), "Ok"},
        {infoRow("7.4") + infoRow("7.5") + infoRow("7.3"), "ошибка: "},
    };
    for (const auto &c : cases) {
        const dbu::test::StandInDb db(identityDump("+03:00", infoTable + c.rows));
        const auto log = dbu::test::runPhases(db, {IdentityRecord});
        ASSERT_FALSE(log.rows.empty());
        EXPECT_EQ(log.rows[0].caption, freshCaptions[1]);
        EXPECT_TRUE(log.rows[0].result.startsWith(c.indexResult)) << log.rows[0].result.toStdString();
        for (const QStringList &row : db.query("SELECT version, instance_id FROM database_info"))
            EXPECT_EQ(row, (QStringList{"7.5", "42"})) << c.rows.toStdString();
    }
}
