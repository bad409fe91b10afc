#include "engine/DbError.h"
#include "upgrade/Sequence.h"
#include "upgrade/UnitScript.h"
#include "support/StepTest.h"

#include <gtest/gtest.h>

using namespace dbu;
using namespace dbu::test;

namespace {

// Spelled out letter by letter: the two look alike and both are in use.
const QString lkLatin = QStringLiteral("ЛК") + QChar(0x0043);
const QString lkCyrillic = QStringLiteral("ЛК") + QChar(0x0421);

const QStringList silentRenames = {
    "exec UPDATE type_unit SET name = '" + lkLatin + " 428.01' WHERE type_id = 56",
    "exec UPDATE type_unit SET name = '" + lkLatin + " 428.02' WHERE type_id = 57",
    "exec UPDATE type_unit SET name = 'Удаленный Rs-485' WHERE type_id = 998",
};

struct DeviceTypesSchedulesMeterDataSteps : dbu::test::StepTest {};

} // namespace

TEST_F(DeviceTypesSchedulesMeterDataSteps, FreshDatabaseLogsEveryStepInOrder)
{
    scriptMissing(session, DeviceTypesSchedulesMeterData);
    DeviceTypesSchedulesMeterData(run);
    EXPECT_EQ(log.captions(), (QStringList{
                                  "Новый тип " + lkLatin + " 428.01",
                                  "Новый тип " + lkCyrillic + " 428.02",
                                  "Новый тип ЗеД 428.01",
                                  "Новый тип ЗеД 428.02",
                                  "Создание таблицы \"Breaker_options\"",
                                  "Добавление поля состояния в таблицу \"Account\"",
                                  "Создание таблицы \"Sms_schedule\"",
                                  "Добавление поля \"e_mail\" в таблицу \"Tenant\"",
                                  "Новый тип ЗеД Dlms",
                                  "Новый тип ЗеД Dlms.02",
                                  "Новый тип ЗеД 058.03",
                                  "Новый тип Удаленный Rs-485",
                                  "Добавление поля версия в таблицу \"Unit\"",
                                  "Создание таблицы \"Schedule_058_03\"",
                                  "Создание таблицы \"Schedule_058_03_unit\"",
                                  "Создание таблицы \"Ctrl_Collect\"",
                                  "Создание таблицы \"Metering_Petition\"",
                                  "Создание таблицы \"Unit_Time\"",
                                  "Создание таблицы \"Work_Time\"",
                                  "Создание таблицы \"Temperature\"",
                                  "Создание таблицы \"Discret_742\"",
                              }));

    const QStringList statements = executed(session);
    // Type 57 goes in with the Cyrillic letter and is renamed to the Latin one right after.
    const QStringList firstSix = {
        "exec INSERT INTO type_unit(type_id,name,possibility) VALUES(56,'" + lkLatin + " 428.01',1065473)",
        "exec INSERT INTO type_unit(type_id,name,possibility) VALUES(57,'" + lkCyrillic + " 428.02',1327617)",
        silentRenames[0],
        silentRenames[1],
        "exec INSERT INTO type_unit(type_id,name,possibility) VALUES(312,'ЗеД 428.01',16901)",
        "exec INSERT INTO type_unit(type_id,name,possibility) VALUES(313,'ЗеД 428.02',279045)",
    };
    EXPECT_EQ(statements.mid(0, 6), firstSix);
    for (const char *statement : {
             "exec ALTER TABLE ACCOUNT ADD (ACCOUNT_STATE NUMBER(38) DEFAULT 0 NOT NULL )",
             "exec CREATE TABLE SCHEDULE_058_03(TYPE_ID NUMBER(38),TYPE_TASK NUMBER(38),PARAM_0 NUMBER(38),PARAM_1 "
             "NUMBER(38),PARAM_2 NVARCHAR2(6),PRIORITY NUMBER(38) NOT NULL,TIME_TASK DATE NOT NULL,PERIOD NUMBER(38) "
             "NOT NULL,MONTHLY NUMBER(38) NOT NULL,N_REPEAT NUMBER(38) NOT NULL,ID NUMBER(38),CONSTRAINT "
             "FK_SCHEDULE_058_03 FOREIGN KEY (TYPE_ID) REFERENCES TYPE_UNIT(TYPE_ID),CONSTRAINT PK_SCHEDULE_058_03 "
             "PRIMARY KEY (TYPE_ID,TYPE_TASK)) TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
             "exec CREATE TABLE METERING_PETITION(ACCOUNT_ID NUMBER(38),DATE_TIME DATE,UNIT_ID NUMBER(38),TYPE_ID "
             "NUMBER(38),W_ FLOAT(30) NOT NULL,CONSTRAINT FK_METERING_PETITION1 FOREIGN KEY (UNIT_ID) REFERENCES "
             "UNIT(UNIT_ID),CONSTRAINT FK_METERING_PETITION2 FOREIGN KEY (ACCOUNT_ID) REFERENCES "
             "ACCOUNT(ACCOUNT_ID),CONSTRAINT PK_METERING_PETITION PRIMARY KEY (ACCOUNT_ID,DATE_TIME,UNIT_ID,TYPE_ID)) "
             "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
             "exec CREATE TABLE DISCRET_742(ACCOUNT_ID NUMBER(38),UNIT_ID NUMBER(38),DATE_TIME DATE,STATE NUMBER(38) "
             "NOT NULL,CONSTRAINT FK_DISCRET_7421 FOREIGN KEY (UNIT_ID) REFERENCES UNIT(UNIT_ID),CONSTRAINT "
             "FK_DISCRET_7422 FOREIGN KEY (ACCOUNT_ID) REFERENCES ACCOUNT(ACCOUNT_ID),CONSTRAINT PK_DISCRET_742 "
             "PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME)) TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS "
             "UNLIMITED) LOGGING",
         })
        EXPECT_TRUE(statements.contains(statement)) << statement;
}

TEST_F(DeviceTypesSchedulesMeterDataSteps, CompleteDatabaseGetsOnlyTheSilentRenames)
{
    scriptPresent(session, DeviceTypesSchedulesMeterData);
    DeviceTypesSchedulesMeterData(run);
    EXPECT_EQ(executed(session), silentRenames);
    EXPECT_TRUE(log.rows.empty());
    EXPECT_EQ(run.good + run.bad, 0);
}

TEST_F(DeviceTypesSchedulesMeterDataSteps, FailedSilentRenameEndsTheRunThere)
{
    scriptMissing(session, DeviceTypesSchedulesMeterData);
    session.fail(silentRenames[2].mid(5), "ORA-03113: end-of-file on communication channel");
    EXPECT_THROW(DeviceTypesSchedulesMeterData(run), DbError);
    EXPECT_EQ(session.calls().last(), silentRenames[2]);
    EXPECT_EQ(log.captions().last(), "Новый тип Удаленный Rs-485");
}
