#include "catalogs/DeviceTypeCatalog.h"
#include "upgrade/DeviceTypeSteps.h"
#include "engine/DbError.h"
#include "engine/StepRunner.h"
#include "support/RecordingLog.h"
#include "support/ScriptedSession.h"
#include "support/StepTest.h"
#include "upgrade/TaskTypeSteps.h"
#include "support/fixtures/BaseLevel.h"
#include "upgrade/Sequence.h"

#include <gtest/gtest.h>

using namespace dbu;
using dbu::test::RecordingLog;
using dbu::test::ScriptedSession;
using dbu::test::StandInDb;

namespace {

struct DeviceTypeSteps : dbu::test::StepTest {
    void mask(int type_id, qint64 possibility)
    {
        session.onOpenValue(QStringLiteral("SELECT possibility FROM type_unit WHERE type_id = %1").arg(type_id),
                            QStringLiteral("POSSIBILITY"), possibility);
    }
    void present(int type_id)
    {
        session.onCount(QStringLiteral("SELECT COUNT(*) FROM type_unit WHERE type_id = %1").arg(type_id), 1);
    }
};

// {type_id, mask, caption name} of the corrections, in run order.
struct Correction {
    int id;
    qint64 mask;
    const char *name;
};
const Correction corrections[] = {
    {67, 541957, "ЗеД 742.01"},  {8, 1064961, "ЗеД 216.01"},  {15, 1327105, "ЗеД 216.02"},
    {66, 541703, "ЗеД 753.01"},  {69, 803847, "ЗеД 753.02"},  {63, 541703, "ЗеД 364.01"},
    {64, 803847, "ЗеД 364.02"},  {68, 2900997, "ЗеД 375.02"}, {62, 2900997, "ЗеД 375.12"},
    {59, 2901253, "ЗеД 742.12"}, {56, 1065473, "ЛКС 428.01"}, {57, 1327617, "ЛКС 428.02"},
};

} // namespace

TEST_F(DeviceTypeSteps, CheckPossibilityUpdatesOnlyAnotherMask)
{
    mask(67, 541957);
    CheckPossibility(run, 67, 541957, "ЗеД 742.01");
    EXPECT_EQ(session.calls(),
              (QStringList{"open SELECT possibility FROM type_unit WHERE type_id = 67", "close"}));
    EXPECT_TRUE(log.rows.empty());

    session.clearCalls();
    mask(67, 0);
    CheckPossibility(run, 67, 541957, "ЗеД 742.01");
    EXPECT_EQ(session.statements(), (QStringList{"open SELECT possibility FROM type_unit WHERE type_id = 67",
                                                 "exec UPDATE type_unit SET possibility = 541957 WHERE type_id = 67"}));
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows[0].caption, "Исправление типа ЗеД 742.01");
    EXPECT_EQ(log.rows[0].result, "Ok");
}

TEST_F(DeviceTypeSteps, CheckPossibilityOnAMissingTypeUpdatesNoRowAndCreatesNothing)
{
    CheckPossibility(run, 8, 1064961, "ЗеД 216.01");
    EXPECT_EQ(session.statements(), (QStringList{"open SELECT possibility FROM type_unit WHERE type_id = 8",
                                                 "exec UPDATE type_unit SET possibility = 1064961 WHERE type_id = 8"}));
    EXPECT_EQ(run.good, 1);
}

TEST_F(DeviceTypeSteps, CreateTypeInsertsOnlyAMissingType)
{
    present(20);
    CreateType(run, 20, 1286, "ЗеД 532 (Rs-485)");
    EXPECT_EQ(session.calls(), (QStringList{"open SELECT COUNT(*) FROM type_unit WHERE type_id = 20", "close"}))
        << "an existing type keeps its name and mask";

    session.clearCalls();
    CreateType(run, 271, 278533, "ЗеД 216.02");
    EXPECT_EQ(session.statements(),
              (QStringList{"open SELECT COUNT(*) FROM type_unit WHERE type_id = 271",
                           "exec INSERT INTO type_unit(type_id,name,possibility) VALUES(271,'ЗеД 216.02',278533)"}));
    EXPECT_EQ(log.captions(), QStringList{"Новый тип ЗеД 216.02"});
}

TEST_F(DeviceTypeSteps, ProbeFailuresAreNotCaught)
{
    const QString message = "ORA-00942: table or view does not exist";
    session.fail("SELECT possibility FROM type_unit WHERE type_id = 67", message);
    EXPECT_THROW(StartOfRunBlock(run), DbError);
    session.fail("SELECT COUNT(*) FROM type_unit WHERE type_id = 20", message);
    EXPECT_THROW(CreateType(run, 20, 1286, "ЗеД 532 (Rs-485)"), DbError);
    EXPECT_TRUE(log.rows.empty());
}

TEST_F(DeviceTypeSteps, StartOfRunBlockCorrectsTwelveTypesInOrderThenInsertsType71)
{
    StartOfRunBlock(run);
    QStringList expected;
    QStringList captions;
    for (const Correction &c : corrections) {
        expected << QStringLiteral("open SELECT possibility FROM type_unit WHERE type_id = %1").arg(c.id)
                 << QStringLiteral("exec UPDATE type_unit SET possibility = %1 WHERE type_id = %2").arg(c.mask).arg(c.id);
        captions << QStringLiteral("Исправление типа ") + QString::fromUtf8(c.name);
    }
    expected << "open SELECT COUNT(*) FROM type_unit WHERE type_id = 71"
             << "exec INSERT INTO type_unit(type_id,name,possibility) VALUES(71,'ЗеД 037.04 + ЗеД 961',1285)";
    captions << "Новый тип ЗеД 037.04 + ЗеД 961";
    EXPECT_EQ(session.statements(), expected);
    EXPECT_EQ(log.captions(), captions);
}

TEST_F(DeviceTypeSteps, StartOfRunBlockLogsNothingWhenEveryMaskIsRight)
{
    for (const Correction &c : corrections)
        mask(c.id, c.mask);
    present(71);
    StartOfRunBlock(run);
    EXPECT_TRUE(log.rows.empty());
}

// Look-alike letters: the last letter of "ЛКC"/"ЛКС" decides which name it is.
TEST(DeviceTypeCatalog, LatinAndCyrillicLastLettersAreWhereTheyBelong)
{
    using namespace device_types;
    const auto lastLetter = [](const QString &name) { return name.at(2).unicode(); };
    EXPECT_EQ(lastLetter(type56.name), 0x0043) << "type 56 is inserted with the Latin C";
    EXPECT_EQ(lastLetter(type57.name), 0x0421) << "type 57 is inserted with the Cyrillic С";
    EXPECT_EQ(lastLetter(type57LatinName), 0x0043);
    EXPECT_EQ(lastLetter(type15NewName), 0x0421);
    EXPECT_EQ(lastLetter(QString::fromUtf8(corrections[10].name)), 0x0421);
    EXPECT_EQ(lastLetter(QString::fromUtf8(corrections[11].name)), 0x0421);
}

TEST(DeviceTypesOnTheStandIn, StartOfRunFixesMasksAndInsertsType71Once)
{
    const StandInDb db(dbu::test::baseLevelDump());
    const auto first = dbu::test::runPhases(db, {StartOfRunBlock});
    EXPECT_TRUE(dbu::test::failures(first).isEmpty()) << dbu::test::failures(first).join('\n').toStdString();
    EXPECT_EQ(first.rows.size(), 12u) << "eleven corrections (type 63 is right) and type 71";
    EXPECT_EQ(db.query("SELECT name, possibility FROM type_unit WHERE type_id = 15"),
              (std::vector<QStringList>{{"ЗеД 216.02", "1327105"}}))
        << "the correction writes the mask only";
    EXPECT_EQ(db.query("SELECT name, possibility FROM type_unit WHERE type_id = 71"),
              (std::vector<QStringList>{{"ЗеД 037.04 + ЗеД 961", "1285"}}));
    EXPECT_TRUE(db.query("SELECT name FROM type_unit WHERE type_id = 8").empty()) << "a correction creates nothing";
}

// Up to the identity record, a second run logs only the corrections of the
// types that none of these phases creates: each updates no row, every run.
TEST(DeviceTypesOnTheStandIn, SecondRunOnlyCorrectsTypesThatNothingCreates)
{
    const StandInDb db(dbu::test::baseLevelDump());
    const auto phases = {StartOfRunBlock, EnsureTaskTypes, JournalsQualityPower, RoutingAndMeterTypes, IdentityRecord};
    const auto first = dbu::test::runPhases(db, phases);
    EXPECT_TRUE(dbu::test::failures(first).isEmpty()) << dbu::test::failures(first).join('\n').toStdString();
    const auto second = dbu::test::runPhases(db, phases);
    QStringList expected;
    for (const Correction &c : corrections) {
        if (c.id == 67 || c.id == 8 || c.id == 66 || c.id == 69 || c.id == 68 || c.id == 56 || c.id == 57)
            expected << QStringLiteral("Исправление типа ") + QString::fromUtf8(c.name);
    }
    EXPECT_EQ(second.captions(), expected);
    EXPECT_TRUE(dbu::test::failures(second).isEmpty());
}
