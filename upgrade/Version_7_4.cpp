#include "Sequence.h"

#include "WholeRun.h"
#include "catalogs/DeviceTypeCatalog.h"
#include "engine/Recipes.h"
#include "engine/TableDef.h"

namespace dbu {

namespace {

// Here the foreign key numbered 1 is on ACCOUNT_ID and 2 on UNIT_ID.
const TableDef collect083Info{
    "COLLECT_083_INFO", "Collect_083_Info",
    {{"ACCOUNT_ID", "NUMBER(38)"},
     {"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"RESULT_ID", "NUMBER(38)", true},
     {"N_TIMEOUT", "NUMBER(38)", true},
     {"N_SEC", "NUMBER(38)", true}},
    {foreignKey("FK_COLLECT_083_INFO1", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     foreignKey("FK_COLLECT_083_INFO2", "UNIT_ID", "UNIT", "UNIT_ID"),
     primaryKey("PK_COLLECT_083_INFO", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

// Events of a controller: the key refers to CTRL_DEVICE, not to UNIT.
const TableDef ctrlJournal{
    "CTRL_JOURNAL", "Ctrl_Journal",
    {{"UNIT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"EVENT_ID", "NUMBER(38)", true, "0"},
     {"DESCRIPTION", "NVARCHAR2(50)"}},
    {foreignKey("FK_CTRL_JOURNAL", "UNIT_ID", "CTRL_DEVICE", "UNIT_ID"),
     primaryKey("PK_CTRL_JOURNAL", "UNIT_ID,DATE_TIME")},
};

// N_CHANNEL is added by the next block.
const TableDef unit05803{
    "UNIT_058_03", "Unit_058_03",
    {{"UNIT_ID", "NUMBER(38)"}, {"CHANNEL", "NUMBER(38)", true}},
    {foreignKey("FK_UNIT_058_03", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_UNIT_058_03", "UNIT_ID")},
};

const TableDef obisColumn{
    "OBIS_COLUMN", "Obis_Column",
    {{"MD5", "NVARCHAR2(50)", true}, {"OBIS", "NVARCHAR2(25)", true}, {"DATA", "LONG RAW", true}},
    {primaryKey("PK_OBIS_COLUMN", "MD5,OBIS")},
};

using namespace steps;

const Step block[] = {
    NewType{&device_types::type995},
    Table{&collect083Info},
    Table{&ctrlJournal},
    Table{&unit05803},
    Table{&obisColumn},
};

} // namespace

std::span<const steps::Step> step_tables::version_7_4() { return block; }

void Version_7_4(StepRunner &run) { steps::run(run, step_tables::version_7_4()); }

} // namespace dbu
