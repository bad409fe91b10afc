#include "engine/DbError.h"
#include "engine/Recipes.h"
#include "engine/StepRunner.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"
#include "support/StepTest.h"

#include <gtest/gtest.h>

using namespace dbu;
using dbu::test::RecordingLog;
using dbu::test::ScriptedSession;

namespace {

struct Recipes : dbu::test::StepTest {};

const QString tableProbe = QStringLiteral("SELECT COUNT(*) FROM user_tables WHERE table_name = 'DATABASE_INFO'");
const QString powerProbe =
    QStringLiteral("SELECT * FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'UNIT_POWER' AND COLUMN_NAME = 'POWER'");
const QString leftoverProbe =
    QStringLiteral("SELECT * FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'UNIT_POWER' AND COLUMN_NAME = 'POWER_'");
const QString keyProbe =
    QStringLiteral("SELECT COUNT(*) FROM user_cons_columns WHERE constraint_name = 'PK_JOURNAL_ONOFF'");
const QString tenantProbe = QStringLiteral(
    "SELECT  CHAR_LENGTH FROM all_tab_columns WHERE table_name = 'TENANT' AND column_name = 'FIO' AND owner = USER");

const QStringList conversion = {
    "exec ALTER TABLE UNIT_POWER ADD(POWER_ FLOAT(48))", "exec UPDATE UNIT_POWER SET power_ = power",
    "exec ALTER TABLE UNIT_POWER DROP (POWER)",          "exec ALTER TABLE UNIT_POWER ADD (POWER FLOAT(48))",
    "exec UPDATE UNIT_POWER SET power = power_",         "exec ALTER TABLE UNIT_POWER DROP (POWER_)",
};

} // namespace

TEST_F(Recipes, EnsureTableRunsEveryPairOnlyWhenTheTableIsMissing)
{
    const std::vector<LoggedStatement> pairs{{"CREATE TABLE DATABASE_INFO(X DATE)", "create"},
                                             {"CREATE UNIQUE INDEX I ON DATABASE_INFO('1')", "index"}};
    session.onCount(tableProbe, 1);
    EnsureTable(run, "DATABASE_INFO", pairs);
    EXPECT_EQ(session.statements(), QStringList{"open " + tableProbe});
    EXPECT_TRUE(log.rows.empty());

    session.clearCalls();
    session.onCount(tableProbe, 0);
    session.fail("CREATE TABLE DATABASE_INFO(X DATE)", "ORA-00955: name is already used by an existing object");
    EnsureTable(run, "DATABASE_INFO", pairs);
    EXPECT_EQ(session.calls(), (QStringList{"open " + tableProbe, "close", "exec CREATE TABLE DATABASE_INFO(X DATE)",
                                            "exec CREATE UNIQUE INDEX I ON DATABASE_INFO('1')"}))
        << "the second pair runs although the first failed";
    EXPECT_EQ(log.captions(), (QStringList{"create", "index"}));
    EXPECT_EQ(run.bad, 1);
    EXPECT_EQ(run.good, 1);
}

TEST_F(Recipes, EnsureTableProbeFailureEndsTheRun)
{
    session.fail(tableProbe, "ORA-03113: end-of-file on communication channel");
    EXPECT_THROW(EnsureTable(run, "DATABASE_INFO", {{"CREATE", "c"}}), DbError);
    EXPECT_TRUE(log.rows.empty());
}

TEST_F(Recipes, EnsureColumnAltersWhateverMadeTheProbeFail)
{
    session.onOpen("SELECT type_report FROM unit", {{"TYPE_REPORT"}, {}});
    EnsureColumn(run, "SELECT type_report FROM unit", "ALTER TABLE UNIT ADD TYPE_REPORT NVARCHAR2(20)", "add");
    EXPECT_EQ(session.calls(), (QStringList{"open SELECT type_report FROM unit", "close"}))
        << "a probe that opens on an empty table means the column exists";

    session.clearCalls();
    session.fail("SELECT MAX(work_time) FROM journal_onoff", "ORA-00942: table or view does not exist");
    session.fail("ALTER TABLE JOURNAL_ONOFF ADD WORK_TIME NUMBER(38)", "ORA-00942: table or view does not exist");
    EnsureColumn(run, "SELECT MAX(work_time) FROM journal_onoff", "ALTER TABLE JOURNAL_ONOFF ADD WORK_TIME NUMBER(38)",
                 "add work_time");
    EXPECT_EQ(session.statements(), (QStringList{"open SELECT MAX(work_time) FROM journal_onoff",
                                                 "exec ALTER TABLE JOURNAL_ONOFF ADD WORK_TIME NUMBER(38)"}));
    ASSERT_EQ(log.rows.size(), 1u) << "the probe's own failure is not logged";
    EXPECT_EQ(log.rows[0].result, "ошибка: ORA-00942: table or view does not exist");
}

TEST_F(Recipes, ConvertColumnToFloatComparesTheAsciiUpperCasedDataType)
{
    struct Case {
        QVariant dataType; // null: no dictionary row
        bool converts;
    };
    const Case cases[] = {{"FLOAT", false}, {"float", false}, {"Float", false},
                          {"FLOAT(48)", true}, {"NUMBER", true}, {QVariant(), true}};
    for (const Case &c : cases) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r{s, l};
        if (!c.dataType.isNull())
            s.onOpen(powerProbe, {{"TABLE_NAME", "COLUMN_NAME", "DATA_TYPE"}, {{"UNIT_POWER", "POWER", c.dataType}}});
        ConvertColumnToFloat(r, "UNIT_POWER", "Исправление типа в таблице \"Unit_Power\"");
        if (c.converts) {
            EXPECT_EQ(s.statements(), QStringList({"open " + powerProbe, "open " + leftoverProbe}) + conversion)
                << c.dataType.toString().toStdString();
            EXPECT_EQ(l.captions(), QStringList{"Исправление типа в таблице \"Unit_Power\""});
        } else {
            EXPECT_EQ(s.statements(), QStringList({"open " + powerProbe, "open " + leftoverProbe}));
            EXPECT_TRUE(l.rows.empty());
        }
        EXPECT_FALSE(s.isOpen());
    }
}

TEST_F(Recipes, ConvertColumnToFloatSilentFailureStopsTheConversion)
{
    session.fail("ALTER TABLE UNIT_POWER ADD(POWER_ FLOAT(48))", "ORA-01430: column being added already exists in table");
    EXPECT_THROW(ConvertColumnToFloat(run, "UNIT_POWER", "c"), DbError);
    EXPECT_EQ(session.statements(), (QStringList{"open " + powerProbe, "open " + leftoverProbe, conversion[0]}));
    EXPECT_TRUE(log.rows.empty());
}

TEST_F(Recipes, ConvertColumnToFloatResumesFromALeftoverTemporaryColumn)
{
    // State of POWER when POWER_ is found, and the statements that finish the job.
    struct Case {
        QVariant powerType; // null: POWER is missing
        QStringList expected;
    };
    const QString copyBackMissing = "exec UPDATE UNIT_POWER SET power = power_ WHERE power IS NULL";
    const Case cases[] = {
        {"NUMBER", {conversion[1], conversion[2], conversion[3], conversion[4], conversion[5]}},
        {QVariant(), {conversion[3], conversion[4], conversion[5]}},
        {"FLOAT", {copyBackMissing, conversion[5]}},
    };
    for (const Case &c : cases) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r{s, l};
        const QStringList columns{"TABLE_NAME", "COLUMN_NAME", "DATA_TYPE"};
        if (!c.powerType.isNull())
            s.onOpen(powerProbe, {columns, {{"UNIT_POWER", "POWER", c.powerType}}});
        s.onOpen(leftoverProbe, {columns, {{"UNIT_POWER", "POWER_", "FLOAT"}}});
        ConvertColumnToFloat(r, "UNIT_POWER", "Исправление типа в таблице \"Unit_Power\"");
        EXPECT_EQ(s.statements(), QStringList({"open " + powerProbe, "open " + leftoverProbe}) + c.expected)
            << c.powerType.toString().toStdString();
        EXPECT_EQ(l.captions(), QStringList{"Исправление типа в таблице \"Unit_Power\""}) << "still one logged row";
        EXPECT_FALSE(s.isOpen());
    }
}

TEST_F(Recipes, ReplacePrimaryKeyByColumnCount)
{
    const QString drop = "exec ALTER TABLE journal_onoff DROP CONSTRAINT PK_JOURNAL_ONOFF";
    const QString dropIndex = "exec DROP INDEX PK_JOURNAL_ONOFF";
    const QString add = "exec ALTER TABLE journal_onoff ADD CONSTRAINT PK_JOURNAL_ONOFF PRIMARY KEY "
                        "(unit_id,account_id,date_time,description)";
    const QString indexProbe =
        "open SELECT COUNT(*) FROM user_indexes WHERE index_name = 'PK_JOURNAL_ONOFF' AND table_name = 'JOURNAL_ONOFF'";
    struct Case {
        int count;
        QStringList failing;
        QStringList expected;
        int leftIndex = 0; // an index of the key's name without its key
    };
    const Case cases[] = {
        {4, {}, {"open " + keyProbe}},
        {0, {}, {"open " + keyProbe, indexProbe, add}},
        {0, {}, {"open " + keyProbe, indexProbe, dropIndex, add}, 1},
        {0, {dropIndex.mid(5)}, {"open " + keyProbe, indexProbe, dropIndex, add}, 1},
        {3, {}, {"open " + keyProbe, drop, dropIndex, add}},
        {5, {}, {"open " + keyProbe, drop, dropIndex, add}},
        {3, {dropIndex.mid(5)}, {"open " + keyProbe, drop, dropIndex, add}},
        {3, {drop.mid(5)}, {"open " + keyProbe, drop, add}},
    };
    for (const Case &c : cases) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r{s, l};
        s.onCount(keyProbe, c.count);
        s.onCount(indexProbe.mid(5), c.leftIndex);
        for (const QString &f : c.failing)
            s.fail(f, "ORA-01418: specified index does not exist");
        ReplacePrimaryKey(r, "journal_onoff", "PK_JOURNAL_ONOFF", 4, "unit_id,account_id,date_time,description",
                          "Изменение PK таблицы \"Journal_OnOff\"");
        EXPECT_EQ(s.statements(), c.expected) << "count " << c.count;
        EXPECT_EQ(l.rows.size(), c.count == 4 ? 0u : 1u) << "the drops are never logged";
        EXPECT_EQ(r.bad, 0);
        EXPECT_FALSE(s.isOpen());
    }
}

TEST_F(Recipes, WidenColumnRunsUnlessTheLengthIsTheWantedOne)
{
    const QString modify = "ALTER TABLE tenant MODIFY fio NVARCHAR2(100)";
    const QString caption = QStringLiteral("Увеличение поля fio  таблицы \"Tenant\"");
    for (const QVariant &length : {QVariant(100), QVariant(50), QVariant(150), QVariant()}) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r{s, l};
        if (!length.isNull())
            s.onOpenValue(tenantProbe, "CHAR_LENGTH", length);
        WidenColumn(r, tenantProbe, 100, modify, caption);
        const QStringList expected = length == QVariant(100) ? QStringList{"open " + tenantProbe}
                                                             : QStringList{"open " + tenantProbe, "exec " + modify};
        EXPECT_EQ(s.statements(), expected) << length.toString().toStdString();
    }
}

TEST_F(Recipes, RenameTypeIfMatchesTheStoredNameInAnyLetterCaseOnly)
{
    const QString probe = "SELECT name FROM type_unit WHERE type_id = 15";
    const QString update = "exec UPDATE type_unit SET name = 'ЛКС 216.02' WHERE type_id = 15";
    struct Case {
        QVariant stored;
        bool renames;
    };
    const Case cases[] = {{"ЗеД 216.02", true},  {"зед 216.02", true},   {"ЗЕД 216.02", true},
                          {"ЗеД  216.02", false}, {"ЛКС 216.02", false}, {QVariant(), false}};
    for (const Case &c : cases) {
        ScriptedSession s;
        RecordingLog l;
        StepRunner r{s, l};
        if (!c.stored.isNull())
            s.onOpenValue(probe, "NAME", c.stored);
        RenameTypeIf(r, 15, "ЗЕД 216.02", "ЛКС 216.02", "Новое имя для ЛКС с размыкателем");
        const QStringList expected = c.renames ? QStringList{"open " + probe, update} : QStringList{"open " + probe};
        EXPECT_EQ(s.statements(), expected)
            << c.stored.toString().toStdString();
        EXPECT_FALSE(s.isOpen());
    }
}

TEST_F(Recipes, ExecuteSilentlyLogsNothingAndLetsFailuresThrough)
{
    ExecuteSilently(run, "UPDATE type_unit SET name = 'x' WHERE type_id = 998");
    EXPECT_EQ(session.statements(), QStringList{"exec UPDATE type_unit SET name = 'x' WHERE type_id = 998"});
    EXPECT_TRUE(log.rows.empty());
    EXPECT_EQ(run.good + run.bad, 0);

    session.fail("BROKEN", "ORA-00900: invalid SQL statement");
    EXPECT_THROW(ExecuteSilently(run, "BROKEN"), DbError);
}
