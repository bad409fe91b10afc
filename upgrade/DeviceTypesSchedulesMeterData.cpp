#include "Sequence.h"

#include "WholeRun.h"
#include "catalogs/DeviceTypeCatalog.h"
#include "engine/Recipes.h"
#include "engine/TableDef.h"

namespace dbu {

namespace {

const TableDef breakerOptions{
    "BREAKER_OPTIONS", "Breaker_options",
    {{"UNIT_ID", "NUMBER(38)"}, {"OPTIONS", "NUMBER(38)", true}},
    {foreignKey("FK_BREAKER_OPTIONS", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_BREAKER_OPTIONS", "UNIT_ID")},
};

const TableDef smsSchedule{
    "SMS_SCHEDULE", "Sms_schedule",
    {{"ACCOUNT_ID", "NUMBER(38)"}, {"DAYS", "NUMBER(38)", true}, {"DAYS_MAIL", "NUMBER(38)", true}},
    {foreignKey("FK_SMS_SCHEDULE1", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_SMS_SCHEDULE", "ACCOUNT_ID")},
};

const TableDef schedule05803{
    "SCHEDULE_058_03", "Schedule_058_03",
    {{"TYPE_ID", "NUMBER(38)"},
     {"TYPE_TASK", "NUMBER(38)"},
     {"PARAM_0", "NUMBER(38)"},
     {"PARAM_1", "NUMBER(38)"},
     {"PARAM_2", "NVARCHAR2(6)"},
     {"PRIORITY", "NUMBER(38)", true},
     {"TIME_TASK", "DATE", true},
     {"PERIOD", "NUMBER(38)", true},
     {"MONTHLY", "NUMBER(38)", true},
     {"N_REPEAT", "NUMBER(38)", true},
     {"ID", "NUMBER(38)"}},
    {foreignKey("FK_SCHEDULE_058_03", "TYPE_ID", "TYPE_UNIT", "TYPE_ID"),
     primaryKey("PK_SCHEDULE_058_03", "TYPE_ID,TYPE_TASK")},
};

const TableDef schedule05803Unit{
    "SCHEDULE_058_03_UNIT", "Schedule_058_03_unit",
    {{"UNIT_ID", "NUMBER(38)"},
     {"TYPE_TASK", "NUMBER(38)"},
     {"PARAM_0", "NUMBER(38)"},
     {"PARAM_1", "NUMBER(38)"},
     {"PARAM_2", "NVARCHAR2(6)"},
     {"PRIORITY", "NUMBER(38)", true},
     {"TIME_TASK", "DATE", true},
     {"PERIOD", "NUMBER(38)", true},
     {"MONTHLY", "NUMBER(38)", true},
     {"N_REPEAT", "NUMBER(38)", true},
     {"ID", "NUMBER(38)"}},
    {foreignKey("FK_SCHEDULE_058_03_UNIT", "UNIT_ID", "UNIT", "UNIT_ID"),
     primaryKey("PK_SCHEDULE_058_03_UNIT", "UNIT_ID,TYPE_TASK")},
};

const TableDef ctrlCollect{
    "CTRL_COLLECT", "Ctrl_Collect",
    {{"UNIT_ID", "NUMBER(38)"}, {"DATE_TIME", "DATE"}, {"IND_TABLE", "NUMBER(38)"}},
    {foreignKey("FK_CTRL_COLLECT", "UNIT_ID", "UNIT", "UNIT_ID"),
     primaryKey("PK_CTRL_COLLECT", "UNIT_ID,DATE_TIME,IND_TABLE")},
};

const TableDef meteringPetition{
    "METERING_PETITION", "Metering_Petition",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"UNIT_ID", "NUMBER(38)"},
     {"TYPE_ID", "NUMBER(38)"},
     {"W_", "FLOAT(30)", true}},
    {foreignKey("FK_METERING_PETITION1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_METERING_PETITION2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_METERING_PETITION", "ACCOUNT_ID,DATE_TIME,UNIT_ID,TYPE_ID")},
};

const TableDef unitTime{
    "UNIT_TIME", "Unit_Time",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"STATUS", "NUMBER(38)", true},
     {"DELTA", "NUMBER(38)"}},
    {foreignKey("FK_UNIT_TIME1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_UNIT_TIME2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_UNIT_TIME", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef workTime{
    "WORK_TIME", "Work_Time",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"WORK_TIME", "NUMBER(38)", true}},
    {foreignKey("FK_WORK_TIME1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_WORK_TIME2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_WORK_TIME", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef temperature{
    "TEMPERATURE", "Temperature",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"TEMPERATURE", "NUMBER(38)", true}},
    {foreignKey("FK_TEMPERATURE1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_TEMPERATURE2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_TEMPERATURE", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef discret742{
    "DISCRET_742", "Discret_742",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"STATE", "NUMBER(38)", true}},
    {foreignKey("FK_DISCRET_7421", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_DISCRET_7422", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_DISCRET_742", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

using namespace steps;
using namespace device_types;

const Step sequence[] = {
    // Type 56 is inserted with the Latin C of "ЛКC", type 57 with the Cyrillic С;
    // the two silent renames then give both the Latin letter on every run.
    NewType{&type56},
    NewType{&type57},
    SilentRename{type56.id, type56.name},
    SilentRename{type57.id, type57LatinName},
    NewType{&type312},
    NewType{&type313},
    Table{&breakerOptions},
    Column{{"ACCOUNT", {{"ACCOUNT_STATE", "NUMBER(38)", true, "0"}}, ColumnAddition::Form::ListWithBlank},
           "Добавление поля состояния в таблицу \"Account\""},
    Table{&smsSchedule},
    Column{{"TENANT", {{"E_MAIL", "NVARCHAR2(50)"}}},
           "Добавление поля \"e_mail\" в таблицу \"Tenant\""},
    NewType{&type500},
    NewType{&type501},
    NewType{&type132},
    NewType{&type998},
    SilentRename{type998.id, type998.name},
    Column{{"UNIT", {{"VERSION", "NVARCHAR2(6)"}}},
           "Добавление поля версия в таблицу \"Unit\""},
    Table{&schedule05803},
    Table{&schedule05803Unit},
    Table{&ctrlCollect},
    Table{&meteringPetition},
    Table{&unitTime},
    Table{&workTime},
    Table{&temperature},
    Table{&discret742},
};

} // namespace

std::span<const steps::Step> step_tables::deviceTypesSchedulesMeterData() { return sequence; }

void DeviceTypesSchedulesMeterData(StepRunner &run) { steps::run(run, step_tables::deviceTypesSchedulesMeterData()); }

} // namespace dbu
