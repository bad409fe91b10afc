#include "engine/DbError.h"
#include "engine/StepRunner.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"
#include "support/StepTest.h"
#include "support/fixtures/BaseLevel.h"
#include "upgrade/Sequence.h"

#include <gtest/gtest.h>

using namespace dbu;
using dbu::test::RecordingLog;
using dbu::test::ScriptedSession;

namespace {

const QString columnProbes[] = {"SELECT ip_port FROM ctrl_device", "SELECT minute FROM schedule",
                                "SELECT minute FROM juristic_schedule", "SELECT extremum FROM quality"};
const QString type15Probe = "SELECT name FROM type_unit WHERE type_id = 15";
const int newTypes[] = {63, 64, 271, 20, 60, 61, 62, 58, 59, 127, 131};
const QString tables[] = {"AUTO_PLM_NET",    "AUTO_NODE",      "AUTO_ROUTE", "AUTO_REPITOR",
                          "AUTO_LIST_ROUTE", "STATUS_ELECTRO", "INFO_605"};

QString created(const QString &displayName) { return "Создание таблицы \"" + displayName + "\""; }
QString newType(const QString &name) { return "Новый тип " + name; }

void columnsMissing(ScriptedSession &session)
{
    for (const QString &probe : columnProbes)
        session.fail(probe, "ORA-00904: invalid identifier");
}

// Every type, table and column of the stretch exists; type 15 is not scripted.
void everythingPresent(ScriptedSession &session)
{
    for (const int id : newTypes)
        session.onCount(QStringLiteral("SELECT COUNT(*) FROM type_unit WHERE type_id = %1").arg(id), 1);
    for (const QString &table : tables)
        session.onCount("SELECT COUNT(*) FROM user_tables WHERE table_name = '" + table + "'", 1);
    for (const QString &probe : columnProbes)
        session.onOpen(probe, {{"X"}, {}});
}

QStringList executed(const ScriptedSession &session)
{
    QStringList out;
    for (const QString &call : session.statements())
        if (call.startsWith("exec"))
            out << call;
    return out;
}

struct RoutingAndMeterTypesSteps : dbu::test::StepTest {};

} // namespace

TEST_F(RoutingAndMeterTypesSteps, FreshDatabaseLogsEveryStepInOrder)
{
    columnsMissing(session);
    session.onOpenValue(type15Probe, "NAME", "ЗеД 216.02");
    RoutingAndMeterTypes(run);
    EXPECT_EQ(log.captions(), (QStringList{
                                  newType("ЗеД 364.01"),
                                  newType("ЗеД 364.02"),
                                  "Добавление поля \"ip_port\" в таблицу \"Ctrl_device\"",
                                  created("Auto_plm_net"),
                                  created("Auto_node"),
                                  created("Auto_route"),
                                  created("Auto_repitor"),
                                  created("Auto_List_Route"),
                                  "Добавление поля \"minute\" в таблицу \"Schedule\"",
                                  "Добавление поля \"minute\" в таблицу \"Juristic_schedule\"",
                                  "Новое имя для ЛКС с размыкателем",
                                  newType("ЗеД 216.02"),
                                  newType("ЗеД 532 (Rs-485)"),
                                  newType("ЗеД 742.07"),
                                  newType("ЗеД 375.11"),
                                  newType("ЗеД 375.12"),
                                  newType("ЗеД 742.11"),
                                  newType("ЗеД 742.12"),
                                  created("Status_electro"),
                                  newType("ЗеД 605"),
                                  newType("Модем для ЗеД 605"),
                                  created("Info_605"),
                                  "Добавление полей для ЗеД 605 в таблицу \"Quality\"",
                              }));
    const QStringList calls = executed(session);
    for (const char *statement : {
             "exec UPDATE type_unit SET name = 'ЛКС 216.02' WHERE type_id = 15",
             "exec INSERT INTO type_unit(type_id,name,possibility) VALUES(271,'ЗеД 216.02',278533)",
             "exec INSERT INTO type_unit(type_id,name,possibility) VALUES(131,'Модем для ЗеД 605',2056)",
             "exec ALTER TABLE QUALITY ADD (EXTREMUM FLOAT(30),TIME_EXTREMUM DATE)",
             "exec CREATE TABLE AUTO_ROUTE(ROUTE_ID NUMBER(38),USPD NUMBER(38),INDEX_R NUMBER(38),NODE_ID NUMBER(38) "
             "NOT NULL,MASK NUMBER(38) NOT NULL,CONSTRAINT FK_AUTO_ROUTE_AUTO_NODE FOREIGN KEY (USPD,NODE_ID) "
             "REFERENCES AUTO_NODE(USPD,NODE_ID),CONSTRAINT PK_AUTO_ROUTE PRIMARY KEY (ROUTE_ID,USPD,INDEX_R)) "
             "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
             "exec CREATE TABLE INFO_605(ACCOUNT_ID NUMBER(38),UNIT_ID NUMBER(38),DATE_TIME DATE,VERSION "
             "NVARCHAR2(6),WORK_TIME NVARCHAR2(15),UTC NUMBER(38),STATUS NUMBER(38),TARIFF_CRC NUMBER(38),LATITUDE "
             "NVARCHAR2(15),LONGITUDE NVARCHAR2(15),CONSTRAINT FK_INFO_6051 FOREIGN KEY (UNIT_ID) REFERENCES "
             "UNIT(UNIT_ID),CONSTRAINT FK_INFO6052 FOREIGN KEY (ACCOUNT_ID) REFERENCES ACCOUNT(ACCOUNT_ID),CONSTRAINT "
             "PK_INFO_605 PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME)) TABLESPACE USERS STORAGE (INITIAL 64K "
             "MAXEXTENTS UNLIMITED) LOGGING",
             "exec CREATE TABLE AUTO_LIST_ROUTE(UNIT_ID NUMBER(38),ROUTE NUMBER(38),IND_RELAYING NUMBER(38) NOT "
             "NULL,CONSTRAINT FK_AUTOLISTROUTE_AUTOPLMNET FOREIGN KEY (UNIT_ID) REFERENCES "
             "AUTO_PLM_NET(UNIT_ID),CONSTRAINT PK_AUTO_LIST_ROUTE PRIMARY KEY (UNIT_ID,ROUTE)) TABLESPACE USERS "
             "STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
             "exec CREATE TABLE STATUS_ELECTRO(ACCOUNT_ID NUMBER(38),DATE_TIME DATE,UNIT_ID NUMBER(38),STATUS "
             "NUMBER(38) NOT NULL,CONSTRAINT FK_STATUS_ELECTRO1 FOREIGN KEY (UNIT_ID) REFERENCES "
             "UNIT(UNIT_ID),CONSTRAINT FK_STATUS_ELECTRO2 FOREIGN KEY (ACCOUNT_ID) REFERENCES "
             "ACCOUNT(ACCOUNT_ID),CONSTRAINT PK_STATUS_ELECTRO PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME)) TABLESPACE "
             "USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
         })
        EXPECT_TRUE(calls.contains(QString::fromUtf8(statement))) << statement;
    EXPECT_FALSE(session.calls().contains("open SELECT time_extremum FROM quality"))
        << "one probe stands for both QUALITY columns";
}

TEST_F(RoutingAndMeterTypesSteps, Type15IsRenamedOnlyUnderItsOldNameInAnyLetterCase)
{
    const struct {
        QVariant stored;
        bool renamed;
    } cases[] = {
        {QString("ЗеД 216.02"), true}, {QString("зед 216.02"), true},   {QString("ЛКС 216.02"), false},
        {QString("ЗеД 216.02 "), false}, {QVariant(), false},
    };
    for (const auto &c : cases) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r(s, l);
        everythingPresent(s);
        if (c.stored.isValid())
            s.onOpenValue(type15Probe, "NAME", c.stored);
        RoutingAndMeterTypes(r);
        EXPECT_EQ(l.captions(), c.renamed ? QStringList{"Новое имя для ЛКС с размыкателем"} : QStringList{})
            << c.stored.toString().toStdString();
    }
}

TEST_F(RoutingAndMeterTypesSteps, UpToDateDatabaseRunsTheProbesOnly)
{
    everythingPresent(session);
    session.onOpenValue(type15Probe, "NAME", "ЛКС 216.02");
    RoutingAndMeterTypes(run);
    EXPECT_TRUE(log.rows.empty());
    EXPECT_TRUE(executed(session).isEmpty());
}

TEST_F(RoutingAndMeterTypesSteps, AFailedNameProbeEndsTheStretch)
{
    everythingPresent(session);
    session.fail(type15Probe, "ORA-03113: end-of-file on communication channel");
    EXPECT_THROW(RoutingAndMeterTypes(run), DbError);
    EXPECT_FALSE(session.calls().contains("open SELECT COUNT(*) FROM type_unit WHERE type_id = 271"));
}

TEST(RoutingAndMeterTypesOnTheStandIn, FreshBaseDatabaseThenNothingLeftToDo)
{
    QString dump = dbu::test::baseLevelDump();
    dump.replace("VALUES(15,'ЗеД 216.02',1)", "VALUES(15,'зЕд 216.02',1)"); // any letter case matches
    const dbu::test::StandInDb db(dump);
    const auto first = dbu::test::runPhases(db, {RoutingAndMeterTypes});
    EXPECT_TRUE(dbu::test::failures(first).isEmpty()) << dbu::test::failures(first).join('\n').toStdString();
    EXPECT_EQ(first.rows.size(), 21u) << "types 63 and 20 exist; every other step acts";
    EXPECT_TRUE(first.captions().contains("Новое имя для ЛКС с размыкателем"));

    EXPECT_EQ(db.query("SELECT name FROM type_unit WHERE type_id = 15"), (std::vector<QStringList>{{"ЛКС 216.02"}}));
    EXPECT_EQ(db.query("SELECT name, possibility FROM type_unit WHERE type_id = 271"),
              (std::vector<QStringList>{{"ЗеД 216.02", "278533"}}));
    EXPECT_EQ(db.query("SELECT name, possibility FROM type_unit WHERE type_id = 20"),
              (std::vector<QStringList>{{"Свой тип", "7"}}))
        << "an existing type keeps its name and mask";
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'QUALITY' AND COLUMN_NAME IN "
                       "('EXTREMUM', 'TIME_EXTREMUM')"),
              (std::vector<QStringList>{{"2"}}));

    const auto second = dbu::test::runPhases(db, {RoutingAndMeterTypes});
    EXPECT_TRUE(second.rows.empty()) << second.captions().join('\n').toStdString();
}

TEST(RoutingAndMeterTypesOnTheStandIn, Type15UnderItsNewNameIsLeftAlone)
{
    QString dump = dbu::test::baseLevelDump();
    dump.replace("VALUES(15,'ЗеД 216.02',1)", "VALUES(15,'ЛКС 216.02',1)");
    const dbu::test::StandInDb db(dump);
    const auto log = dbu::test::runPhases(db, {RoutingAndMeterTypes});
    EXPECT_FALSE(log.captions().contains("Новое имя для ЛКС с размыкателем"));
    EXPECT_TRUE(log.captions().contains("Новый тип ЗеД 216.02")) << "type 271 does not depend on the rename";
    EXPECT_EQ(db.query("SELECT name FROM type_unit WHERE type_id = 15"), (std::vector<QStringList>{{"ЛКС 216.02"}}));
}

TEST(RoutingAndMeterTypesOnTheStandIn, TimeExtremumWithoutExtremumFailsOnEveryRun)
{
    QString dump = dbu::test::baseLevelDump();
    dump.replace("CREATE TABLE QUALITY(UNIT_ID NUMBER(38),DATE_TIME DATE,PARAM NUMBER(38));",
                 "CREATE TABLE QUALITY(UNIT_ID NUMBER(38),DATE_TIME DATE,PARAM NUMBER(38),TIME_EXTREMUM DATE);");
    const dbu::test::StandInDb db(dump);
    dbu::test::runPhases(db, {RoutingAndMeterTypes});
    const auto second = dbu::test::runPhases(db, {RoutingAndMeterTypes});
    ASSERT_EQ(second.rows.size(), 1u);
    EXPECT_EQ(second.rows[0].caption, "Добавление полей для ЗеД 605 в таблицу \"Quality\"");
    EXPECT_TRUE(second.rows[0].result.startsWith("ошибка: ORA-01430")) << second.rows[0].result.toStdString();
}
