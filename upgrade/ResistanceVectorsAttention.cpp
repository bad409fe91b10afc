// The stretch of the base sequence with the resistance and vector tables and
// the rebuild of the attention table with its sequence and trigger, which is
// the one step that turns the session's parameter check off.

#include "Sequence.h"

#include "WholeRun.h"
#include "engine/DbError.h"
#include "engine/Query.h"
#include "engine/Recipes.h"
#include "engine/Session.h"
#include "engine/StepRunner.h"
#include "engine/TableDef.h"

namespace dbu {

namespace {

const TableDef unitResistance{
    "UNIT_RESISTANCE", "Unit_Resistance",
    {{"UNIT_ID", "NUMBER(38)"}, {"RESISTANCE", "FLOAT(30)", true}},
    {foreignKey("FK_UNIT_RESISTANCE", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_UNIT_RESISTANCE", "UNIT_ID")},
};

const TableDef vectorTable{
    "VECTOR", "Vector",
    {{"UNIT_ID", "NUMBER(38)"},
     {"ACCOUNT_ID", "NUMBER(38)"},
     {"DATE_TIME", "DATE"},
     {"P_S", "FLOAT(30)", true},
     {"P_A", "FLOAT(30)", true},
     {"P_B", "FLOAT(30)", true},
     {"P_C", "FLOAT(30)", true},
     {"Q_S", "FLOAT(30)", true},
     {"Q_A", "FLOAT(30)", true},
     {"Q_B", "FLOAT(30)", true},
     {"Q_C", "FLOAT(30)", true},
     {"I_A", "FLOAT(30)", true},
     {"I_B", "FLOAT(30)", true},
     {"I_C", "FLOAT(30)", true}},
    {foreignKey("FK_VECTOR1", "UNIT_ID", "UNIT", "UNIT_ID"),
     foreignKey("FK_VECTOR2", "ACCOUNT_ID", "ACCOUNT", "ACCOUNT_ID"),
     primaryKey("PK_VECTOR", "UNIT_ID,ACCOUNT_ID,DATE_TIME")},
};

const TableDef unitAttention{
    "UNIT_ATTENTION", "Unit_Attention",
    {{"ATTENTION_ID", "NUMBER(38)", true},
     {"UNIT_ID", "NUMBER(38)", true},
     {"DATE_TIME", "DATE", true},
     {"MESSAGE", "NVARCHAR2(100)", true}},
    {foreignKey("FK_UNIT_ATTENTION", "UNIT_ID", "UNIT", "UNIT_ID"), primaryKey("PK_UNIT_ATTENTION", "ATTENTION_ID")},
};

const TableDef whatQueryUnit071{
    "WHAT_QUERY_UNIT_071", "What_Query_Unit_071",
    {{"UNIT_ID", "NUMBER(38)"}, {"WHAT_QUERY", "NUMBER(38)", true}},
    {foreignKey("FK_WHAT_QUERY_UNIT_071", "UNIT_ID", "UNIT", "UNIT_ID"),
     primaryKey("PK_WHAT_QUERY_UNIT_071", "UNIT_ID")},
};

const LoggedStatement dropAttention{"DROP TABLE UNIT_ATTENTION", "Удаление таблицы \"Unit_Attention\""};
const SequenceDef attentionSequence{"SEQ_UNIT_ATTENTION", "Seq_Unit_Attention"};
const LoggedStatement createSequence{createSequenceStatement(attentionSequence),
                                     "Создание последовательности \"" + attentionSequence.displayName + u'"'};
const TriggerDef attentionTrigger{"TRIGGER_UNIT_ATTENTION", "Trigger_Unit_Attention", "UNIT_ATTENTION",
                                  attentionSequence.name, "ATTENTION_ID"};
const LoggedStatement createTrigger{createTriggerStatement(attentionTrigger),
                                    "Создание триггера \"" + attentionTrigger.displayName + u'"'};

// The trigger text holds ":NEW.ATTENTION_ID", which the session would take for
// a parameter marker: checking is off only while that text is set and run, and
// back on afterwards whatever happens.
class ParamCheckOff {
public:
    explicit ParamCheckOff(Session &session) : m_session(session) { m_session.setParamCheck(false); }
    ~ParamCheckOff() { m_session.setParamCheck(true); }
    ParamCheckOff(const ParamCheckOff &) = delete;
    ParamCheckOff &operator=(const ParamCheckOff &) = delete;

private:
    Session &m_session;
};

void createTriggerStep(StepRunner &run)
{
    const ParamCheckOff unchecked(run.session());
    RunLogged(run, createTrigger);
}

// Table, sequence and trigger, each whatever became of the one before. A
// sequence left by a run whose table creation failed is taken as it is.
void buildAttention(StepRunner &run)
{
    RunLogged(run, {createTableStatement(unitAttention), creationCaption(unitAttention.displayName)});
    CreateUnlessPresent(run, createSequence, sequenceProbe(attentionSequence));
    createTriggerStep(run);
}

// A table of an older layout (no ATTENTION_ID) is dropped with its rows; a
// missing or dropped table is built anew with its sequence and trigger. A
// table left without its sequence or trigger by an interrupted run gets the
// missing one, since every insert into it fails without them.
void RebuildUnitAttention(StepRunner &run)
{
    Session &s = run.session();
    if (!ProbeCount(run, "SELECT COUNT(*) FROM user_tables WHERE table_name = 'UNIT_ATTENTION'")) {
        buildAttention(run);
        return;
    }
    try {
        queryOpens(s, QStringLiteral("SELECT attention_id FROM unit_attention"));
    } catch (const DbError &) {
        // The rows go with the table: drop it only when the dictionary says the
        // layout is the old one, never for a lost connection or a privilege.
        if (ProbeCount(run, "SELECT COUNT(*) FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'UNIT_ATTENTION' AND "
                             "COLUMN_NAME = 'ATTENTION_ID'"))
            throw;
        RunLogged(run, dropAttention);
        buildAttention(run);
        return;
    }
    if (!ProbeCount(run, sequenceProbe(attentionSequence)))
        RunLogged(run, createSequence);
    if (!ProbeCount(run, triggerProbe(attentionTrigger)))
        createTriggerStep(run);
}

using namespace steps;

const Keeps attention{&unitAttention, &attentionSequence, &attentionTrigger, nullptr, nullptr, {}};

const Step sequence[] = {
    Table{&unitResistance},
    Table{&vectorTable},
    OneOff{RebuildUnitAttention, &attention}, // drop of an older layout, table, sequence, trigger
    Column{{"UNIT", {{"DATE_VERIFICATION", "DATE"}}, ColumnAddition::Form::List},
           "Добавление поля даты поверки в таблицу \"Unit\""},
    Table{&whatQueryUnit071},
};

} // namespace

std::span<const steps::Step> step_tables::resistanceVectorsAttention() { return sequence; }

void ResistanceVectorsAttention(StepRunner &run) { steps::run(run, step_tables::resistanceVectorsAttention()); }

} // namespace dbu
