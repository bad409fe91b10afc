#include "engine/DbError.h"
#include "upgrade/Sequence.h"
#include "upgrade/UnitScript.h"
#include "support/StepTest.h"

#include <gtest/gtest.h>

#include <optional>

using namespace dbu;
using namespace dbu::test;

namespace {

const QString fioProbe =
    "SELECT  CHAR_LENGTH FROM all_tab_columns WHERE table_name = 'TENANT' AND column_name = 'FIO' AND owner = USER";
const QString fioModify = "ALTER TABLE tenant MODIFY fio NVARCHAR2(100)";
const QString fioCaption = "Увеличение поля fio  таблицы \"Tenant\"";
const QString rename131 = "UPDATE type_unit SET name = 'Модем для ЗеД 605(615)' WHERE type_id = 131";

struct AlertsTaskLogGeodataPhonesSteps : dbu::test::StepTest {};

} // namespace

TEST_F(AlertsTaskLogGeodataPhonesSteps, FreshDatabaseLogsEveryStepInOrder)
{
    scriptMissing(session, AlertsTaskLogGeodataPhones);
    AlertsTaskLogGeodataPhones(run);
    EXPECT_EQ(log.captions(), (QStringList{
                                  "Добавление поля время работы в таблицу \"Journal_onoff\"",
                                  "Добавление поля время работы в таблицу \"Journal_correct\"",
                                  "Создание таблицы \"Alert\"",
                                  "Создание таблицы \"Task_log\"",
                                  "Создание таблицы \"Setting_Param\"",
                                  "Добавление полей GPS в таблицу \"Graphic\"",
                                  "Создание таблицы \"Geopoint\"",
                                  "Создание таблицы \"Global_Const\"",
                                  "Добавление поля \"duration\" в таблицу \"Profile_power\"",
                                  "Создание таблицы \"Obis_Scaler\"",
                                  "Создание таблицы \"Phone_Prefix\"",
                                  "Создание таблицы \"Additional_Phone\"",
                                  "Создание таблицы \"Mask_Tariff\"",
                                  "Добавление поля \"fix_empty\" в таблицу \"Ctrl_device\"",
                                  "Добавление поля \"additional\" в таблицу \"Ctrl_device\"",
                                  "Новый тип ЗеД 615",
                                  fioCaption,
                                  "Добавление поля \"prim\" в таблицу \"Transform_station\"",
                                  "Добавление поля \"secure_mode\" в таблицу \"Database_info\"",
                              }));

    const QStringList calls = session.calls();
    EXPECT_EQ(calls.first(), "open SELECT MAX(work_time) FROM journal_onoff");
    for (const char *statement : {
             "exec ALTER TABLE GRAPHIC ADD (GEOBOUNDNW_LAT FLOAT(48),GEOBOUNDNW_LNG FLOAT(48),GEOBOUNDSE_LAT "
             "FLOAT(48),GEOBOUNDSE_LNG FLOAT(48),ZOOM NUMBER(38))",
             "exec CREATE TABLE TASK_LOG(ACCOUNT_ID NUMBER(38),UNIT_ID NUMBER(38),DATE_TIME DATE,TYPE_TASK "
             "NUMBER(38),STATUS NUMBER(38) NOT NULL,PARAM_0 NUMBER(38),PARAM_1 NUMBER(38),PARAM_2 NVARCHAR2(6),ID "
             "NUMBER(38),CONSTRAINT FK_TASK_LOG1 FOREIGN KEY (UNIT_ID) REFERENCES UNIT(UNIT_ID),CONSTRAINT "
             "FK_TASK_LOG2 FOREIGN KEY (ACCOUNT_ID) REFERENCES ACCOUNT(ACCOUNT_ID),CONSTRAINT PK_TASK_LOG PRIMARY "
             "KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME,TYPE_TASK)) TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS "
             "UNLIMITED) LOGGING",
             "exec ALTER TABLE DATABASE_INFO ADD SECURE_MODE NUMBER(38) DEFAULT 0 NOT NULL",
         })
        EXPECT_TRUE(calls.contains(statement)) << statement;
    // The rename sits between the new type 126 and the widening of FIO.
    const auto renameAt = calls.indexOf("exec " + rename131);
    EXPECT_GT(renameAt, calls.indexOf("exec INSERT INTO type_unit(type_id,name,possibility) VALUES(126,'ЗеД 615',525572)"));
    EXPECT_EQ(calls.mid(renameAt + 1, 3), (QStringList{"open " + fioProbe, "close", "exec " + fioModify}));
}

// Only exactly 100 counts as done: shorter, longer and no row at all are widened.
TEST_F(AlertsTaskLogGeodataPhonesSteps, FioIsModifiedUnlessItIsExactly100)
{
    const struct {
        std::optional<int> length;
        bool modifies;
    } cases[] = {{100, false}, {50, true}, {200, true}, {std::nullopt, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length ? *c.length : -1);
        ScriptedSession s;
        scriptPresent(s, AlertsTaskLogGeodataPhones);
        if (c.length)
            s.onOpenValue(fioProbe, "CHAR_LENGTH", *c.length);
        else
            s.onOpen(fioProbe, {{"CHAR_LENGTH"}, {}});
        RecordingLog l;
        StepRunner r(s, l);
        AlertsTaskLogGeodataPhones(r);
        const QStringList modify = c.modifies ? QStringList{"exec " + fioModify} : QStringList{};
        EXPECT_EQ(executed(s), QStringList{"exec " + rename131} + modify);
        EXPECT_EQ(l.captions(), c.modifies ? QStringList{fioCaption} : QStringList{});
    }
}

TEST_F(AlertsTaskLogGeodataPhonesSteps, FailedModifyIsAnErrorRowAndTheRunGoesOn)
{
    scriptPresent(session, AlertsTaskLogGeodataPhones);
    session.onOpenValue(fioProbe, "CHAR_LENGTH", 200);
    session.fail(fioModify, "ORA-01441: cannot decrease column length because some value is too big");
    AlertsTaskLogGeodataPhones(run);
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows[0].result, "ошибка: ORA-01441: cannot decrease column length because some value is too big");
    EXPECT_EQ(session.calls().last(), "close") << "the two column steps after it still probe";
    EXPECT_EQ(session.statements().last(), "open SELECT secure_mode FROM database_info");
}

TEST_F(AlertsTaskLogGeodataPhonesSteps, FailedSilentRenameEndsTheRunBeforeTheWidening)
{
    scriptPresent(session, AlertsTaskLogGeodataPhones);
    session.fail(rename131, "ORA-03113: end-of-file on communication channel");
    EXPECT_THROW(AlertsTaskLogGeodataPhones(run), DbError);
    EXPECT_EQ(session.calls().last(), "exec " + rename131);
}
