#include "engine/DbError.h"
#include "upgrade/Sequence.h"
#include "upgrade/UnitScript.h"
#include "support/StepTest.h"

#include <gtest/gtest.h>

using namespace dbu;
using namespace dbu::test;

namespace {

const QString attentionCount = "SELECT COUNT(*) FROM user_tables WHERE table_name = 'UNIT_ATTENTION'";
const QString attentionProbe = "SELECT attention_id FROM unit_attention";
const QString columnCount = "SELECT COUNT(*) FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'UNIT_ATTENTION' AND "
                            "COLUMN_NAME = 'ATTENTION_ID'";
const QString sequenceCount = "SELECT COUNT(*) FROM user_sequences WHERE sequence_name = 'SEQ_UNIT_ATTENTION'";
const QString triggerCount = "SELECT COUNT(*) FROM user_triggers WHERE trigger_name = 'TRIGGER_UNIT_ATTENTION'";
const QString verificationProbe = "SELECT date_verification FROM unit";
const QString createAttention =
    "CREATE TABLE UNIT_ATTENTION(ATTENTION_ID NUMBER(38) NOT NULL,UNIT_ID NUMBER(38) NOT NULL,DATE_TIME DATE NOT "
    "NULL,MESSAGE NVARCHAR2(100) NOT NULL,CONSTRAINT FK_UNIT_ATTENTION FOREIGN KEY (UNIT_ID) REFERENCES "
    "UNIT(UNIT_ID),CONSTRAINT PK_UNIT_ATTENTION PRIMARY KEY (ATTENTION_ID)) TABLESPACE USERS STORAGE (INITIAL 64K "
    "MAXEXTENTS UNLIMITED) LOGGING";
const QString createSequence = "CREATE SEQUENCE SEQ_UNIT_ATTENTION";
const QString trigger = "CREATE OR REPLACE TRIGGER TRIGGER_UNIT_ATTENTION BEFORE INSERT ON UNIT_ATTENTION FOR EACH "
                        "ROW BEGIN SELECT SEQ_UNIT_ATTENTION.NEXTVAL INTO :NEW.ATTENTION_ID FROM DUAL; END;";

const QString dropCaption = "Удаление таблицы \"Unit_Attention\"";
const QStringList buildCaptions = {"Создание таблицы \"Unit_Attention\"",
                                   "Создание последовательности \"Seq_Unit_Attention\"",
                                   "Создание триггера \"Trigger_Unit_Attention\""};

// Everything but the attention table is in place; the table has the given state.
void scriptAttention(ScriptedSession &session, qint64 count, bool hasAttentionId, bool hasSequence = true,
                     bool hasTrigger = true)
{
    scriptPresent(session, ResistanceVectorsAttention);
    session.onCount(attentionCount, count);
    session.onCount(columnCount, hasAttentionId ? 1 : 0);
    session.onCount(sequenceCount, hasSequence ? 1 : 0);
    session.onCount(triggerCount, hasTrigger ? 1 : 0);
    if (!hasAttentionId)
        session.fail(attentionProbe, "ORA-00904: \"ATTENTION_ID\": invalid identifier");
}

struct ResistanceVectorsAttentionSteps : dbu::test::StepTest {
    void TearDown() override
    {
        StepTest::TearDown();
        EXPECT_TRUE(session.paramCheck());
    }

    void attentionTable(qint64 count, bool hasAttentionId) { scriptAttention(session, count, hasAttentionId); }
};

} // namespace

TEST_F(ResistanceVectorsAttentionSteps, FreshDatabaseLogsEveryStepInOrder)
{
    ScriptedSession fresh;
    scriptMissing(fresh, ResistanceVectorsAttention);
    RecordingLog freshLog;
    StepRunner freshRun(fresh, freshLog);
    ResistanceVectorsAttention(freshRun);
    EXPECT_EQ(freshLog.captions(), (QStringList{"Создание таблицы \"Unit_Resistance\"", "Создание таблицы \"Vector\"",
                                                buildCaptions[0], buildCaptions[1], buildCaptions[2],
                                                "Добавление поля даты поверки в таблицу \"Unit\"",
                                                "Создание таблицы \"What_Query_Unit_071\""}));
    EXPECT_TRUE(executed(fresh).contains("exec ALTER TABLE UNIT ADD (DATE_VERIFICATION DATE)"));
    EXPECT_EQ(freshRun.good, 7);
}

// The three states of the attention table, each with the exact statements the
// rebuild sends; the trigger alone goes out with parameter checking off.
TEST_F(ResistanceVectorsAttentionSteps, RebuildFollowsTheStateOfTheAttentionTable)
{
    const QStringList build = {"exec " + createAttention, "exec " + createSequence, "exec(nocheck) " + trigger};
    const QStringList present = {"open " + attentionCount, "close", "open " + attentionProbe, "close",
                                 "open " + sequenceCount,  "close", "open " + triggerCount,   "close"};
    struct Case {
        const char *state;
        qint64 count;
        bool hasAttentionId;
        bool hasSequence;
        bool hasTrigger;
        QStringList calls;
        QStringList captions;
    } cases[] = {
        {"missing", 0, true, true, true, QStringList{"open " + attentionCount, "close"} + build, buildCaptions},
        {"older layout", 1, false, true, true,
         QStringList{"open " + attentionCount, "close", "open " + attentionProbe, "open " + columnCount, "close",
                     "exec DROP TABLE UNIT_ATTENTION"} +
             build,
         QStringList{dropCaption} + buildCaptions},
        {"current layout", 1, true, true, true, present, {}},
        {"current layout without its sequence", 1, true, false, true, present.mid(0, 6) + QStringList{build[1]} + present.mid(6),
         {buildCaptions[1]}},
        {"current layout without its trigger", 1, true, true, false, present + QStringList{build[2]},
         {buildCaptions[2]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        ScriptedSession s;
        scriptAttention(s, c.count, c.hasAttentionId, c.hasSequence, c.hasTrigger);
        RecordingLog l;
        StepRunner r(s, l);
        ResistanceVectorsAttention(r);
        const QStringList &calls = s.calls();
        const auto first = calls.indexOf("open " + attentionCount);
        EXPECT_EQ(calls.mid(first, calls.indexOf("open " + verificationProbe) - first), c.calls);
        EXPECT_EQ(l.captions(), c.captions);
        EXPECT_EQ(r.bad, 0);
        EXPECT_TRUE(s.paramCheck());
    }
}

// A probe that fails while the dictionary still lists ATTENTION_ID (a lost
// connection, a missing privilege) ends the run: the rows are never dropped.
TEST_F(ResistanceVectorsAttentionSteps, ProbeFailureWithoutTheOldLayoutDropsNothing)
{
    attentionTable(1, true);
    session.fail(attentionProbe, "ORA-01031: insufficient privileges");
    try {
        ResistanceVectorsAttention(run);
        FAIL() << "the probe's failure must end the run";
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), "ORA-01031: insufficient privileges");
    }
    EXPECT_TRUE(executed(session).filter("DROP").isEmpty());
    EXPECT_TRUE(log.rows.empty() || !log.captions().contains(dropCaption));
}

// The sequence's ORA-00955 is taken as done only when the dictionary then
// lists the sequence; another object of that name leaves the error.
TEST_F(ResistanceVectorsAttentionSteps, EachRebuildStepRunsWhateverTheOneBeforeDid)
{
    const struct {
        bool sequenceListed;
        QString sequenceResult;
        std::int32_t bad;
    } cases[] = {
        {true, "Ok", 2},
        {false, "ошибка: ORA-00955: name is already used by an existing object", 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sequenceListed ? "sequence listed" : "another object of its name");
        ScriptedSession s;
        scriptAttention(s, 1, false, c.sequenceListed);
        s.fail("DROP TABLE UNIT_ATTENTION", "ORA-00054: resource busy and acquire with NOWAIT specified");
        s.fail(createAttention, "ORA-00955: name is already used by an existing object");
        s.fail(createSequence, "ORA-00955: name is already used by an existing object");
        RecordingLog l;
        StepRunner r(s, l);
        ResistanceVectorsAttention(r);

        ASSERT_EQ(l.captions(), QStringList{dropCaption} + buildCaptions);
        EXPECT_EQ(l.rows[0].result, "ошибка: ORA-00054: resource busy and acquire with NOWAIT specified");
        EXPECT_EQ(l.rows[1].result, "ошибка: ORA-00955: name is already used by an existing object");
        EXPECT_EQ(l.rows[2].result, c.sequenceResult);
        EXPECT_EQ(l.rows[3].result, "Ok") << "the trigger is created on the sequence that is already there";
        EXPECT_EQ(r.bad, c.bad);
        EXPECT_EQ(r.good, 4 - c.bad);
        const QStringList calls = s.calls();
        const auto create = calls.indexOf("exec " + createSequence);
        ASSERT_GE(create, 0);
        EXPECT_EQ(calls.value(create + 1), "open " + sequenceCount) << "asked only after the error";
        EXPECT_FALSE(s.isOpen());
    }
}

TEST_F(ResistanceVectorsAttentionSteps, ParameterCheckingIsBackOnWhateverTheTriggerStepDoes)
{
    attentionTable(0, true);
    session.fail(trigger, "ORA-04098: trigger is invalid and failed re-validation");
    session.fail(verificationProbe, "ORA-00904: \"DATE_VERIFICATION\": invalid identifier");
    ResistanceVectorsAttention(run);
    EXPECT_EQ(log.rows.at(2).result, "ошибка: ORA-04098: trigger is invalid and failed re-validation");
    EXPECT_TRUE(executed(session).contains("exec ALTER TABLE UNIT ADD (DATE_VERIFICATION DATE)"))
        << "the statement after the trigger is checked again";

    ScriptedSession s;
    scriptAttention(s, 0, true);
    s.throwForeign(trigger);
    RecordingLog l;
    StepRunner r(s, l);
    EXPECT_ANY_THROW(ResistanceVectorsAttention(r));
    EXPECT_TRUE(s.paramCheck());
}
