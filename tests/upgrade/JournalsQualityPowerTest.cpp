#include "engine/DbError.h"
#include "engine/StepRunner.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"
#include "support/StepTest.h"
#include "support/fixtures/BaseLevel.h"
#include "upgrade/Sequence.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace dbu;
using dbu::test::RecordingLog;
using dbu::test::ScriptedSession;

namespace {

const QString typeReportProbe = "SELECT type_report FROM unit";
const QString profilePowerType =
    "SELECT * FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'PROFILE_POWER' AND COLUMN_NAME = 'POWER'";
const QString unitPowerType =
    "SELECT * FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'UNIT_POWER' AND COLUMN_NAME = 'POWER'";

const QString tables[] = {"JOURNAL_CORRECT", "JOURNAL_COLLAPSE", "QUALITY_DAILY",   "QUALITY_MONTHLY",
                          "DISCRET_OUTPUT",  "PROFILE_POWER",    "JOURNAL_ONOFF",   "POWER_LIMIT",
                          "NO_COMPLETE",     "PERMISSION",       "PULT",            "MOMENT_PARAM",
                          "CTRL_INFO",       "WHAT_QUERY_TYPE",  "WHAT_QUERY_UNIT", "NOTIFICATION",
                          "NOTIFICATION_EVENT", "SCHEDULE_TCP",  "DEED_OF_COUNTER"};

QString tableProbe(const QString &table)
{
    return "SELECT COUNT(*) FROM user_tables WHERE table_name = '" + table + "'";
}

QString created(const QString &displayName) { return "Создание таблицы \"" + displayName + "\""; }

// Nineteen creations, the column, and each conversion where its table stands.
QStringList freshCaptions()
{
    return {
        created("Journal_Correct"),
        created("Journal_Collapse"),
        created("Quality_Daily"),
        created("Quality_Monthly"),
        created("Discret_Output"),
        created("Profile_Power"),
        created("Journal_OnOff"),
        created("Power_Limit"),
        created("No_Complete"),
        "Добавление поля \"type_report\" в таблицу \"Unit\"",
        created("Permission"),
        created("Pult"),
        created("Moment_Param"),
        created("CtrlInfo"),
        created("What_Query_Type"),
        created("What_Query_Unit"),
        created("Notification"),
        created("Notification_Event"),
        "Исправление типа в таблице \"Profile_Power\"",
        created("Schedule_Tcp"),
        "Исправление типа в таблице \"Unit_Power\"",
        created("Deed_of_counter"),
    };
}

struct JournalsQualityPowerSteps : dbu::test::StepTest {
    // No table of the stretch, no TYPE_REPORT; POWER columns as given.
    void freshDatabase(const QString &unitPowerDataType)
    {
        session.fail(typeReportProbe, "ORA-00904: \"TYPE_REPORT\": invalid identifier");
        session.onOpenValue(unitPowerType, "DATA_TYPE", unitPowerDataType);
    }
};

} // namespace

TEST_F(JournalsQualityPowerSteps, FreshDatabaseLogsEveryStepInOrder)
{
    freshDatabase("NUMBER");
    JournalsQualityPower(run);
    EXPECT_EQ(log.captions(), freshCaptions());
    const QStringList calls = session.statements();
    EXPECT_TRUE(calls.contains("exec ALTER TABLE UNIT ADD TYPE_REPORT NVARCHAR2(20)"));
    EXPECT_TRUE(calls.contains(
        "exec CREATE TABLE JOURNAL_CORRECT(UNIT_ID NUMBER(38),ACCOUNT_ID NUMBER(38),DATE_TIME DATE,PARAM "
        "NUMBER(38),CORRECTION NUMBER(38) NOT NULL,CONSTRAINT FK_JOURNAL_CORRECT1 FOREIGN KEY (UNIT_ID) REFERENCES "
        "UNIT(UNIT_ID),CONSTRAINT FK_JOURNAL_CORRECT2 FOREIGN KEY (ACCOUNT_ID) REFERENCES "
        "ACCOUNT(ACCOUNT_ID),CONSTRAINT PK_JOURNAL_CORRECT PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME,PARAM)) "
        "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING"));
    EXPECT_TRUE(calls.contains(
        "exec CREATE TABLE DEED_OF_COUNTER(ACCOUNT_ID NUMBER(38),UNIT_ID NUMBER(38),DATE_TIME DATE,TYPE_OF_OPERATION "
        "NUMBER(38) NOT NULL,METERING1 FLOAT(48),METERING2 FLOAT(48),METERING3 FLOAT(48),METERING4 "
        "FLOAT(48),METERING5 FLOAT(48),TARIFF1_METERING FLOAT(48),TARIFF2_METERING FLOAT(48),TARIFF3_METERING "
        "FLOAT(48),TARIFF4_METERING FLOAT(48),TARIFF5_METERING FLOAT(48),TARIFF6_METERING FLOAT(48),TARIFF7_METERING "
        "FLOAT(48),TARIFF8_METERING FLOAT(48),EXTRA NVARCHAR2(51),FN NVARCHAR2(51) NOT NULL,CONSTRAINT "
        "FK_DEED_OF_COUNTER_UNIT FOREIGN KEY (UNIT_ID) REFERENCES UNIT(UNIT_ID),CONSTRAINT FK_DEED_OF_COUNTER_ACCOUNT "
        "FOREIGN KEY (ACCOUNT_ID) REFERENCES ACCOUNT(ACCOUNT_ID),CONSTRAINT PK_DEED_OF_COUNTER PRIMARY KEY "
        "(UNIT_ID,ACCOUNT_ID,DATE_TIME)) TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING"));
    EXPECT_TRUE(calls.contains(
        "exec CREATE TABLE MOMENT_PARAM(UNIT_ID NUMBER(38),ACCOUNT_ID NUMBER(38),DATE_TIME DATE,TYPE "
        "NUMBER(38),PHASE NUMBER(38),W_ FLOAT(30) NOT NULL,CONSTRAINT FK_MOMENT_PARAM1 FOREIGN KEY (UNIT_ID) "
        "REFERENCES UNIT(UNIT_ID),CONSTRAINT FK_MOMENT_PARAM2 FOREIGN KEY (ACCOUNT_ID) REFERENCES "
        "ACCOUNT(ACCOUNT_ID),CONSTRAINT PK_MOMENT_PARAM PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME,TYPE,PHASE)) "
        "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING"));
    EXPECT_TRUE(calls.contains(
        "exec CREATE TABLE PERMISSION(TRANSFORM_ID NUMBER(38),LOGIN NVARCHAR2(20),PERMISSION NUMBER(38) NOT "
        "NULL,CONSTRAINT FK_PERMISSION FOREIGN KEY (TRANSFORM_ID) REFERENCES "
        "TRANSFORM_STATION(TRANSFORM_ID),CONSTRAINT PK_PERMISSION PRIMARY KEY (TRANSFORM_ID,LOGIN)) TABLESPACE USERS "
        "STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING"));
}

TEST_F(JournalsQualityPowerSteps, PowerConversionsFollowTheirTablesInTheSameRun)
{
    freshDatabase("NUMBER");
    JournalsQualityPower(run);
    const QStringList calls = session.statements();
    const auto at = [&calls](const QString &call) { return calls.indexOf(call); };
    const auto conversionOf = [&calls](const QString &table) {
        QStringList out;
        for (const QString &call : calls)
            if (call.startsWith("exec ") && !call.startsWith("exec CREATE") && call.contains(table))
                out << call.mid(5);
        return out;
    };
    EXPECT_EQ(conversionOf("PROFILE_POWER"), (QStringList{
                                                 "ALTER TABLE PROFILE_POWER ADD(POWER_ FLOAT(48))",
                                                 "UPDATE PROFILE_POWER SET power_ = power",
                                                 "ALTER TABLE PROFILE_POWER DROP (POWER)",
                                                 "ALTER TABLE PROFILE_POWER ADD (POWER FLOAT(48))",
                                                 "UPDATE PROFILE_POWER SET power = power_",
                                                 "ALTER TABLE PROFILE_POWER DROP (POWER_)",
                                             }));
    EXPECT_EQ(conversionOf("UNIT_POWER").size(), 6);
    // PROFILE_POWER between NOTIFICATION_EVENT and SCHEDULE_TCP, UNIT_POWER
    // between SCHEDULE_TCP and DEED_OF_COUNTER.
    const qsizetype profileStart = at("open " + profilePowerType);
    const qsizetype profileEnd = at("exec ALTER TABLE PROFILE_POWER DROP (POWER_)");
    const qsizetype unitStart = at("open " + unitPowerType);
    const qsizetype unitEnd = at("exec ALTER TABLE UNIT_POWER DROP (POWER_)");
    EXPECT_LT(at("open " + tableProbe("NOTIFICATION_EVENT")), profileStart);
    EXPECT_LT(profileEnd, at("open " + tableProbe("SCHEDULE_TCP")));
    EXPECT_LT(at("open " + tableProbe("SCHEDULE_TCP")), unitStart);
    EXPECT_LT(unitEnd, at("open " + tableProbe("DEED_OF_COUNTER")));
}

TEST_F(JournalsQualityPowerSteps, UpToDateDatabaseRunsTheProbesOnly)
{
    for (const QString &table : tables)
        session.onCount(tableProbe(table), 1);
    session.onOpen(typeReportProbe, {{"TYPE_REPORT"}, {}});
    session.onOpenValue(profilePowerType, "DATA_TYPE", "FLOAT");
    session.onOpenValue(unitPowerType, "DATA_TYPE", "float");
    JournalsQualityPower(run);
    EXPECT_TRUE(log.rows.empty());
    for (const QString &call : session.statements())
        EXPECT_TRUE(call.startsWith("open ")) << call.toStdString();
}

TEST_F(JournalsQualityPowerSteps, AFailedTableProbeEndsTheStretch)
{
    session.fail(tableProbe("PULT"), "ORA-03113: end-of-file on communication channel");
    freshDatabase("FLOAT");
    EXPECT_THROW(JournalsQualityPower(run), DbError);
    EXPECT_EQ(log.captions().last(), created("Permission"));
}

TEST(JournalsQualityPowerOnTheStandIn, FreshBaseDatabaseThenNothingLeftToDo)
{
    const dbu::test::StandInDb db(dbu::test::baseLevelDump());
    const auto first = dbu::test::runPhases(db, {JournalsQualityPower});
    EXPECT_EQ(first.captions(), freshCaptions());
    EXPECT_TRUE(dbu::test::failures(first).isEmpty()) << dbu::test::failures(first).join('\n').toStdString();

    EXPECT_EQ(db.query("SELECT power FROM unit_power"), (std::vector<QStringList>{{"15"}, {"0"}, {"123456789"}}))
        << "every POWER value survives the rebuild";
    for (const char *table : {"PROFILE_POWER", "UNIT_POWER"})
        EXPECT_EQ(db.query(QStringLiteral("SELECT data_type FROM USER_TAB_COLUMNS WHERE TABLE_NAME = '%1' AND "
                                          "COLUMN_NAME = 'POWER'")
                               .arg(table)),
                  (std::vector<QStringList>{{"FLOAT"}}))
            << table;
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'UNIT_POWER' AND COLUMN_NAME = "
                       "'POWER_'"),
              (std::vector<QStringList>{{"0"}}));

    const auto second = dbu::test::runPhases(db, {JournalsQualityPower});
    EXPECT_TRUE(second.rows.empty()) << second.captions().join('\n').toStdString();
}

TEST(JournalsQualityPowerOnTheStandIn, MissingUnitPowerEndsTheRunAtTheFirstConversionStatement)
{
    QString dump = dbu::test::baseLevelDump();
    dump.replace("CREATE TABLE UNIT_POWER(UNIT_ID NUMBER(38),DATE_TIME DATE,POWER NUMBER(38) NOT NULL);\n", "");
    dump.remove(QRegularExpression("INSERT INTO UNIT_POWER[^\n]*\n"));
    const dbu::test::StandInDb db(dump);
    for (const bool firstRun : {true, false}) {
        const auto session = db.connect();
        RecordingLog log;
        StepRunner runner(*session, log);
        EXPECT_THROW(JournalsQualityPower(runner), DbError);
        if (firstRun)
            EXPECT_EQ(log.captions().last(), created("Schedule_Tcp"));
        else
            EXPECT_TRUE(log.rows.empty()) << "every later run ends at the same statement";
    }
}
