// A rehearsal on one copy of a database predicts what a real run on another
// copy does, statement for statement and step for step.
#include "rehearsal/Plan.h"

#include "emulator/DumpReader.h"
#include "engine/DbError.h"
#include "engine/Session.h"
#include "support/RecordingLog.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace dbu::rehearsal {
namespace {

using test::openStandIn;
using test::StandInDb;

void execute(const StandInDb &db, const QStringList &statements)
{
    const auto session = db.connect();
    for (const QString &statement : statements) {
        session->setParamCheck(false);
        session->setText(statement);
        session->execute();
    }
}

// The identity record's instance number is drawn at random by every run.
QStringList comparable(QStringList statements)
{
    static const QRegularExpression instance(QStringLiteral("^(INSERT INTO DATABASE_INFO .* VALUES \\()\\d+,"));
    for (QString &s : statements)
        s.replace(instance, QStringLiteral("\\1#,"));
    return statements;
}

struct RealRun {
    QStringList statements;
    std::vector<test::RecordingLog::Row> rows;
    std::optional<QString> abort;
};

RealRun runOn(const StandInDb &db)
{
    RealRun run;
    const auto session = db.connect();
    session->setBeforeStatement([&] { run.statements << session->text(); });
    test::RecordingLog log;
    Upgrade upgrade(*session, log);
    try {
        upgrade.run();
    } catch (const DbError &e) {
        run.abort = e.message();
    }
    run.rows = log.rows;
    return run;
}

TEST(Prediction, RehearsalPredictsTheRunAndOnlyReadsTheSource)
{
    struct Case {
        const char *name;
        QStringList setup;
        bool runFirst = false;
    };
    const Case cases[] = {
        {"demo as shipped", {}},
        {"demo after a run", {}, true},
        {"attention table of an older layout",
         {"CREATE TABLE UNIT_ATTENTION(UNIT_ID NUMBER(38),DATE_TIME DATE,MESSAGE NVARCHAR2(100))",
          "INSERT INTO UNIT_ATTENTION (UNIT_ID,DATE_TIME,MESSAGE) VALUES (1,SYSDATE,'old')"}},
        {"attention sequence already there", {"CREATE SEQUENCE SEQ_UNIT_ATTENTION"}},
        {"FIO of 200 characters", {"ALTER TABLE tenant MODIFY fio NVARCHAR2(200)"}},
        {"journal key under another name",
         {"CREATE TABLE JOURNAL_ONOFF(UNIT_ID NUMBER(38),ACCOUNT_ID NUMBER(38),DATE_TIME DATE,DESCRIPTION NUMBER(38) "
          "NOT NULL,CONSTRAINT PK_ONOFF_OLD PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME))"}},
        {"GRAPHIC with the first GPS column only", {"ALTER TABLE GRAPHIC ADD (GEOBOUNDNW_LAT FLOAT(48))"}},
        {"UNIT_058_03 cannot be created", {"CREATE SEQUENCE UNIT_058_03"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StandInDb source = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        execute(source, c.setup);
        if (c.runFirst)
            runOn(source);
        const StandInDb other{source.dumpText()};
        const QString before = source.dumpText();
        const qsizetype journalBefore = source.journal().size();

        QTemporaryDir dir;
        const QString snapshot = dir.filePath(QStringLiteral("snapshot.sql"));
        const emulator::Database db = emulator::loadDump(source.path());
        SnapshotInfo info;
        {
            const auto live = source.connect();
            info = takeSnapshot(*live, {db.user, QStringLiteral("test"), snapshot, defaultRowLimit, std::nullopt,
                                        openStandIn, {}});
        }
        const RunPlan plan = rehearse(snapshot, info, openStandIn, {});
        const RealRun real = runOn(other);

        EXPECT_EQ(comparable(plan.statements), comparable(real.statements));
        ASSERT_EQ(plan.steps.size(), real.rows.size());
        for (std::size_t i = 0; i < real.rows.size(); ++i) {
            EXPECT_EQ(plan.steps[i].caption, real.rows[i].caption);
            EXPECT_EQ(plan.steps[i].result, real.rows[i].result);
            EXPECT_TRUE(plan.steps[i].uncertainBecause.isEmpty());
        }
        EXPECT_EQ(plan.abortMessage, real.abort);

        EXPECT_EQ(source.dumpText(), before);
        for (const QString &line : source.journal().mid(journalBefore))
            EXPECT_TRUE(line.startsWith(QLatin1String("connect ")) || line.startsWith(QLatin1String("open SELECT ")))
                << line.toStdString();
    }
}

TEST(Prediction, CutTableAndUnrunnableTriggerShowInTheHeaderAndMarkTheirSteps)
{
    const StandInDb source = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    execute(source, {"CREATE OR REPLACE TRIGGER T_UNIT BEFORE INSERT ON UNIT FOR EACH ROW BEGIN SELECT "
                     "NO_SEQ.NEXTVAL INTO :NEW.UNIT_ID FROM DUAL; END;"});
    QTemporaryDir dir;
    const QString snapshot = dir.filePath(QStringLiteral("snapshot.sql"));
    SnapshotInfo info;
    {
        const auto live = source.connect();
        info = takeSnapshot(*live, {QStringLiteral("METER"), QStringLiteral("Emulator demo.sql"), snapshot, 10,
                                    std::nullopt, openStandIn, {}});
    }
    const RunPlan plan = rehearse(snapshot, readSnapshotInfo(snapshot), openStandIn, {});
    const QString text = planText(info, plan);
    EXPECT_TRUE(text.contains(QStringLiteral("live database: Emulator demo.sql, user METER"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("could not hold: table TYPE_UNIT: 10 of 13 rows (row limit)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("could not hold: trigger T_UNIT (of UNIT): stored, but the stand-in cannot run it\n")));

    auto step = [&](const QString &caption) {
        for (const PlannedStep &s : plan.steps)
            if (s.caption == caption)
                return s;
        ADD_FAILURE() << caption.toStdString();
        return PlannedStep{};
    };
    EXPECT_EQ(step(QStringLiteral("Добавление поля \"type_report\" в таблицу \"Unit\"")).uncertainBecause,
              QStringList{"UNIT"});
    EXPECT_EQ(step(QStringLiteral("Добавление поля \"id_dlms\" в таблицу \"Holiday\"")).uncertainBecause,
              QStringList{});
    EXPECT_GT(plan.uncertainSteps(), 0);
    EXPECT_LT(plan.uncertainSteps(), int(plan.steps.size()));
    EXPECT_TRUE(text.contains(QStringLiteral("[uncertain: depends on UNIT]")));
    EXPECT_TRUE(text.contains(QStringLiteral("uncertain steps: %1\n").arg(plan.uncertainSteps())));
}

// The demo with `rows` more readings of meters 2 and 3 in UNIT_POWER.
QString demoWithReadings(int rows)
{
    QFile demo(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(demo.readAll());
    const QString marker = QStringLiteral("INSERT INTO UNIT_POWER(");
    const qsizetype at = text.indexOf(u'\n', text.lastIndexOf(marker)) + 1;
    const QDateTime start(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    QString readings;
    for (int i = 0; i < rows; ++i)
        readings += QStringLiteral("INSERT INTO UNIT_POWER(UNIT_ID,DATE_TIME,POWER) VALUES(%1,TO_DATE('%2',"
                                   "'YYYY-MM-DD HH24:MI:SS'),%3);\n")
                        .arg(2 + i % 2)
                        .arg(start.addSecs(3600 * (i / 2)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        .arg(1000 + i % 997);
    return text.insert(at, readings);
}

// A budget smaller than the data cuts the tables that would pass it, as the
// row limit does: named in the header, their steps uncertain, the run whole.
TEST(Prediction, MemoryBudgetCutsTablesInsteadOfRunningOut)
{
    const StandInDb source{demoWithReadings(5000)};
    const struct {
        const char *name;
        std::int64_t budget;
        bool onlyReadings;  // the readings are the only table cut
        const char *readingsReason;
        const char *header;
    } cases[] = {
        {"a quarter megabyte: the readings cut", 1 << 18, true, "memory budget",
         "memory budget: 0.25 MB for the rows copied\n"},
        // The meters themselves are cut there, so their readings go with them.
        {"a kilobyte: the first tables cut", 1 << 10, false, "rows whose parent row was left out",
         "memory budget: 0.0009766 MB for the rows copied\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString snapshot = dir.filePath(QStringLiteral("snapshot.sql"));
        SnapshotInfo info;
        {
            const auto live = source.connect();
            info = takeSnapshot(*live, {QStringLiteral("METER"), QStringLiteral("Emulator demo.sql"), snapshot,
                                        defaultRowLimit, std::nullopt, openStandIn, {}, c.budget});
        }
        const SnapshotInfo kept = readSnapshotInfo(snapshot);
        EXPECT_EQ(kept.memoryBudget, c.budget);
        ASSERT_FALSE(info.cut.empty());
        const auto readings = std::find_if(info.cut.begin(), info.cut.end(),
                                           [](const CutTable &t) { return t.table == QLatin1String("UNIT_POWER"); });
        ASSERT_NE(readings, info.cut.end());
        EXPECT_EQ(readings->total, 5004);
        EXPECT_LT(readings->copied, readings->total);
        EXPECT_EQ(readings->reason, c.readingsReason);
        if (c.onlyReadings)
            EXPECT_EQ(info.cut.size(), 1u);
        else
            EXPECT_GT(info.cut.size(), 1u);
        EXPECT_TRUE(std::any_of(info.cut.begin(), info.cut.end(),
                                [](const CutTable &t) { return t.reason == QLatin1String("memory budget"); }));

        const RunPlan plan = rehearse(snapshot, kept, openStandIn, {});
        const QString text = planText(kept, plan);
        EXPECT_FALSE(plan.abortMessage.has_value()) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("could not hold: table UNIT_POWER: %1 of 5004 rows (%2)\n")
                                      .arg(readings->copied)
                                      .arg(readings->reason)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.header)));
        EXPECT_GT(plan.uncertainSteps(), 0);
        EXPECT_TRUE(std::any_of(plan.steps.begin(), plan.steps.end(), [](const PlannedStep &s) {
            return s.uncertainBecause.contains(QStringLiteral("UNIT_POWER"));
        }));
    }
}

} // namespace
} // namespace dbu::rehearsal
