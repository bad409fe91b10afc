#include "Sequence.h"

#include "WholeRun.h"
#include "engine/Recipes.h"
#include "engine/TableDef.h"

namespace dbu {

namespace {

// TYPE_ID carries no foreign key.
const TableDef ctrl05803{
    "CTRL_058_03", "Ctrl_058_03",
    {{"UNIT_ID", "NUMBER(38)"},
     {"CHANNEL", "NUMBER(38)"},
     {"ADDRESS", "NUMBER(38)"},
     {"NUMBER_", "NUMBER(38)", true},
     {"TYPE_ID", "NUMBER(38)", true},
     {"PASSWORD", "NVARCHAR2(16)"},
     {"RF_CHANNEL", "NUMBER(38)"},
     {"RFPLC_ADDRESS", "NUMBER(38)"}},
    {foreignKey("FK_CTRL_058_03", "UNIT_ID", "UNIT", "UNIT_ID"),
     primaryKey("PK_CTRL_058_03", "UNIT_ID,CHANNEL,ADDRESS")},
};

using namespace steps;

const Step block[] = {
    Column{{"UNIT_058_03", {{"N_CHANNEL", "NUMBER(38)"}}},
           "Добавление поля \"n_channel\" в таблицу \"Unit_058_03\""},
    Table{&ctrl05803},
};

} // namespace

std::span<const steps::Step> step_tables::version_7_5() { return block; }

void Version_7_5(StepRunner &run) { steps::run(run, step_tables::version_7_5()); }

} // namespace dbu
