// Block 7.2 of the version blocks: its tables, columns and device types, as
// data that one step list walks.

#include "Sequence.h"

#include "WholeRun.h"
#include "catalogs/DeviceTypeCatalog.h"
#include "engine/Recipes.h"
#include "engine/TableDef.h"

namespace dbu {

namespace {

// Here the foreign key numbered 1 is on ACCOUNT_ID and 2 on UNIT_ID.
const TableDef rmsTaskLog{
    "RMS_TASK_LOG", "Rms_Task_Log",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"TYPE_ID", "NUMBER(38)"},
     {"PARAMETR", "NVARCHAR2(50)"},
     {"LOGIN", "NVARCHAR2(50)"}},
    {foreignKey("FK_RMS_TASK_LOG1", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     foreignKey("FK_RMS_TASK_LOG2", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_RMS_TASK_LOG3", "TYPE_ID", "TYPE_TASK", "TYPE_ID"),
     primaryKey("PK_RMS_TASK_LOG", "UNIT_ID,ACCOUNT_ID,DATE_TIME,TYPE_ID")},
};

const TableDef tamper{
    "TAMPER", "Tamper",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"TYPE_ID", "NUMBER(38)"},
     {"N_COUNTER", "NUMBER(38)", true},
     {"TIME_TAMPER", "DATE"},
     {"SEC_LAST", "NUMBER(38)"},
     {"SEC_TOTAL", "NUMBER(38)"}},
    {foreignKey("FK_TAMPER1", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     foreignKey("FK_TAMPER2", "UNIT_ID", "UNIT", "UNIT_ID"),
     primaryKey("PK_TAMPER", "UNIT_ID,ACCOUNT_ID,DATE_TIME,TYPE_ID")},
};

const TableDef accountInfo{
    "ACCOUNT_INFO", "Account_info",
    {{"ACCOUNT_ID", "NUMBER(38)"}, {"ACCOUNT_INFO", "LONG RAW", true}},
    {foreignKey("FK_ACCOUNT_INFO", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"), primaryKey("PK_ACCOUNT_INFO", "ACCOUNT_ID")},
};

using namespace steps;
using namespace device_types;

const Step block[] = {
    NewType{&type996},
    NewType{&type997},
    Column{{"UNIT", {{"DATE_SEANCE", "DATE"}}, ColumnAddition::Form::List},
           "Добавление поля \"date_seance\" в таблицу \"Unit\""},
    Column{{"PASSWORD", {{"PASSWORD_H", "NVARCHAR2(16)"}}},
           "Добавление поля \"password_h\" в таблицу \"Password\""},
    Column{{"TASK", {{"LOGIN", "NVARCHAR2(50)"}}},
           "Добавление поля \"login\" в таблицу \"Task\""},
    Table{&rmsTaskLog},
    Table{&tamper},
    Column{{"SCHEDULE", {{"COMPUTER", "NVARCHAR2(50)"}}},
           "Добавление поля \"computer\" в таблицу \"Schedule\""},
    Table{&accountInfo},
};

} // namespace

std::span<const steps::Step> step_tables::version_7_2() { return block; }

void Version_7_2(StepRunner &run) { steps::run(run, step_tables::version_7_2()); }

} // namespace dbu
