#include "Sequence.h"

#include "WholeRun.h"

namespace dbu {

namespace {

using namespace steps;

const Step block[] = {
    Column{{"HOLIDAY", {{"ID_DLMS", "NVARCHAR2(3)"}}},
           "Добавление поля \"id_dlms\" в таблицу \"Holiday\""},
    Column{{"TRANSFER", {{"ID_DLMS", "NVARCHAR2(3)"}}},
           "Добавление поля \"id_dlms\" в таблицу \"Transfer\""},
    // The journals' three-column keys become four-column keys under the same names.
    NewPrimaryKey{"journal_collapse", "PK_JOURNAL_COLLAPSE", 4, "unit_id,account_id,date_time,status",
                  "Изменение PK таблицы \"Journal_Collapse\""},
    NewPrimaryKey{"journal_onoff", "PK_JOURNAL_ONOFF", 4, "unit_id,account_id,date_time,description",
                  "Изменение PK таблицы \"Journal_OnOff\""},
};

} // namespace

std::span<const steps::Step> step_tables::version_7_3() { return block; }

void Version_7_3(StepRunner &run) { steps::run(run, step_tables::version_7_3()); }

} // namespace dbu
