#include "Sequence.h"

#include "WholeRun.h"
#include "catalogs/DeviceTypeCatalog.h"
#include "engine/Recipes.h"
#include "engine/TableDef.h"

namespace dbu {

namespace {

const TableDef alert{
    "ALERT", "Alert",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"MESSAGE", "NVARCHAR2(100)", true}},
    {foreignKey("FK_ALERT1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_ALERT2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_ALERT", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef taskLog{
    "TASK_LOG", "Task_log",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"TYPE_TASK", "NUMBER(38)"},
     {"STATUS", "NUMBER(38)", true},
     {"PARAM_0", "NUMBER(38)"},
     {"PARAM_1", "NUMBER(38)"},
     {"PARAM_2", "NVARCHAR2(6)"},
     {"ID", "NUMBER(38)"}},
    {foreignKey("FK_TASK_LOG1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_TASK_LOG2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_TASK_LOG", "UNIT_ID,ACCOUNT_ID,DATE_TIME,TYPE_TASK")},
};

const TableDef settingParam{
    "SETTING_PARAM", "Setting_Param",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"PARAM", "NUMBER(38)"},
     {"CORRECTION", "NUMBER(38)", true}},
    {foreignKey("FK_SETTING_PARAM1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_SETTING_PARAM2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_SETTING_PARAM", "UNIT_ID,ACCOUNT_ID,DATE_TIME,PARAM")},
};

const TableDef geopoint{
    "GEOPOINT", "Geopoint",
    {{"ACCOUNT_ID", "NUMBER(38)", true}, {"LAT", "FLOAT(48)", true}, {"LNG", "FLOAT(48)", true}},
    {foreignKey("FK_GEOPOINT", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"), primaryKey("PK_GEOPOINT", "ACCOUNT_ID")},
};

const TableDef globalConst{
    "GLOBAL_CONST", "Global_Const",
    {{"GLOBAL_ID", "NUMBER(38)", true},
     {"PARAM_0", "NUMBER(38)"},
     {"PARAM_1", "NUMBER(38)"},
     {"PARAM_2", "NVARCHAR2(6)"}},
    {primaryKey("PK_GLOBAL_CONST", "GLOBAL_ID")},
};

const TableDef obisScaler{
    "OBIS_SCALER", "Obis_Scaler",
    {{"CTYPE", "NVARCHAR2(20)", true},
     {"OBIS", "NVARCHAR2(25)", true},
     {"DIMENTION", "NUMBER(38)", true},
     {"EXTENTION", "NUMBER(38)", true}},
    {primaryKey("PK_OBIS_SCALER", "CTYPE,OBIS")},
};

const TableDef phonePrefix{
    "PHONE_PREFIX", "Phone_Prefix",
    {{"COMP_NAME", "NVARCHAR2(20)", true}, {"COM_PORT", "NUMBER(38)", true}, {"PREFIX", "NVARCHAR2(10)", true}},
    {primaryKey("PK_PHONE_PREFIX", "COMP_NAME,COM_PORT,PREFIX")},
};

const TableDef additionalPhone{
    "ADDITIONAL_PHONE", "Additional_Phone",
    {{"UNIT_ID", "NUMBER(38)", true},
     {"PHONE", "NVARCHAR2(25)", true},
     {"TYPE_ID", "NUMBER(38)", true},
     {"LAST_LEAVE", "DATE"}},
    {foreignKey("FK_ADDITIONAL_PHONE", "UNIT_ID", "UNIT", "UNIT_ID"),
     primaryKey("PK_ADDITIONAL_PHONE", "UNIT_ID,PHONE")},
};

const TableDef maskTariff{
    "MASK_TARIFF", "Mask_Tariff",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"MASK", "NUMBER(38)", true}},
    {foreignKey("FK_MASK_TARIFF1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_MASK_TARIFF2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_MASK_TARIFF", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

using namespace steps;
using namespace device_types;

const Step sequence[] = {
    // The journals are probed by an aggregate, which yields one row however long they are.
    Column{{"JOURNAL_ONOFF", {{"WORK_TIME", "NUMBER(38)"}}, ColumnAddition::Form::Bare, true},
           "Добавление поля время работы в таблицу \"Journal_onoff\""},
    Column{{"JOURNAL_CORRECT", {{"WORK_TIME", "NUMBER(38)"}}, ColumnAddition::Form::Bare, true},
           "Добавление поля время работы в таблицу \"Journal_correct\""},
    Table{&alert},
    Table{&taskLog},
    Table{&settingParam},
    // One probe for all five columns: a GRAPHIC that has the first is left as it is.
    Column{{"GRAPHIC",
            {{"GEOBOUNDNW_LAT", "FLOAT(48)"},
             {"GEOBOUNDNW_LNG", "FLOAT(48)"},
             {"GEOBOUNDSE_LAT", "FLOAT(48)"},
             {"GEOBOUNDSE_LNG", "FLOAT(48)"},
             {"ZOOM", "NUMBER(38)"}},
            ColumnAddition::Form::List},
           "Добавление полей GPS в таблицу \"Graphic\""},
    Table{&geopoint},
    Table{&globalConst},
    Column{{"PROFILE_POWER", {{"DURATION", "NUMBER(38)"}}},
           "Добавление поля \"duration\" в таблицу \"Profile_power\""},
    Table{&obisScaler},
    Table{&phonePrefix},
    Table{&additionalPhone},
    Table{&maskTariff},
    Column{{"CTRL_DEVICE", {{"FIX_EMPTY", "DATE"}}},
           "Добавление поля \"fix_empty\" в таблицу \"Ctrl_device\""},
    Column{{"CTRL_DEVICE", {{"ADDITIONAL", "NUMBER(38)"}}},
           "Добавление поля \"additional\" в таблицу \"Ctrl_device\""},
    NewType{&type126},
    SilentRename{type131.id, type131LaterName},
    // Exactly 100 counts as done: a wider column is brought back to 100 as well.
    Widen{"TENANT", {"FIO", "NVARCHAR2(100)"}, "Увеличение поля fio  таблицы \"Tenant\""},
    Column{{"TRANSFORM_STATION", {{"PRIM", "NVARCHAR2(50)"}}},
           "Добавление поля \"prim\" в таблицу \"Transform_station\""},
    Column{{"DATABASE_INFO", {{"SECURE_MODE", "NUMBER(38)", true, "0"}}},
           "Добавление поля \"secure_mode\" в таблицу \"Database_info\""},
};

} // namespace

std::span<const steps::Step> step_tables::alertsTaskLogGeodataPhones() { return sequence; }

void AlertsTaskLogGeodataPhones(StepRunner &run) { steps::run(run, step_tables::alertsTaskLogGeodataPhones()); }

} // namespace dbu
