// A rehearsal on one copy of a database predicts what a real run on another
// copy does, statement for statement and step for step.
#include "rehearsal/Rehearsal.h"

#include "emulator/storage/DumpReader.h"
#include "engine/DbError.h"
#include "engine/Session.h"
#include "support/RecordingLog.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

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

// A rehearsal as the program drives it, without a window: its plan, and
// the lines of its own that the run record holds (the header, the notes on
// uncertain steps and kept texts, the summary) with the exit code.
struct Rehearsed {
    RunPlan plan;
    QStringList header;
    QStringList notes;
    QStringList summary;
    int exitCode = 0;

    QString text() const { return (header + notes + summary).join(u'\n') + u'\n'; }
};

Rehearsed runRehearsal(Rehearsal &r)
{
    Rehearsed out;
    r.recorder().setNote([&](const QString &line) { out.notes << line; });
    out.header = r.header();
    const std::unique_ptr<Session> session = r.openRun();
    session->setStatementObserver([&](bool, const QString &, const QString *) {
        if (const QString kept = r.recorder().keptNote(); !kept.isEmpty())
            out.notes << kept;
    });
    Upgrade upgrade(*session, r.recorder());
    std::optional<QString> abort;
    try {
        upgrade.run();
    } catch (const DbError &e) {
        abort = e.message();
    }
    session->finish();
    out.summary = r.summary(upgrade.good, upgrade.bad, abort);
    out.plan = r.recorder().plan();
    out.exitCode = r.exitCode();
    return out;
}

RehearsalOptions keptIn(const QString &snapshot, std::int64_t rowLimit = defaultRowLimit)
{
    RehearsalOptions options;
    options.snapshotFile = snapshot;
    options.rowLimit = rowLimit;
    return options;
}

// Takes the snapshot of `source` into options.snapshotFile and rehearses on it.
Rehearsed rehearseLive(const StandInDb &source, const QString &user, const QString &shownAs, RehearsalOptions options,
                       SnapshotInfo *taken = nullptr)
{
    Rehearsal r(std::move(options), openStandIn);
    {
        const auto live = source.connect();
        r.takeSnapshot(*live, user, shownAs);
    }
    if (taken)
        *taken = r.info();
    return runRehearsal(r);
}

// Rehearses again on a kept snapshot, as --snapshot with an existing file does.
Rehearsed rehearseKept(const QString &snapshot, SnapshotInfo *kept = nullptr)
{
    Rehearsal r(keptIn(snapshot), openStandIn);
    EXPECT_TRUE(r.onExistingSnapshot());
    r.useExistingSnapshot();
    if (kept)
        *kept = r.info();
    return runRehearsal(r);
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

// The task names in a column of 48 bytes: two bytes a Cyrillic letter in
// AL32UTF8, one in CL8MSWIN1251.
QString taskNamesIn48Bytes(QString dump)
{
    const QString before = dump;
    dump.replace(QStringLiteral("CREATE TABLE TYPE_TASK(TYPE_ID NUMBER(38),NAME NVARCHAR2(100) NOT NULL"),
                 QStringLiteral("CREATE TABLE TYPE_TASK(TYPE_ID NUMBER(38),NAME VARCHAR2(48 BYTE) NOT NULL"));
    EXPECT_NE(dump, before);
    return dump;
}

QString inCl8mswin1251(QString dump)
{
    return taskNamesIn48Bytes(std::move(dump))
        .prepend(QStringLiteral("CREATE DATABASE CHARACTER SET CL8MSWIN1251 NATIONAL CHARACTER SET AL16UTF16;\n"));
}

QString inWe8mswin1252(QString dump)
{
    return dump.prepend(QStringLiteral("CREATE DATABASE CHARACTER SET WE8MSWIN1252 NATIONAL CHARACTER SET AL16UTF16;\n"));
}

// The live database refuses the task type with a slash in its name.
const QString regexpCheck =
    QStringLiteral("ALTER TABLE TYPE_TASK ADD CONSTRAINT CK_TYPE_TASK_NAME CHECK (REGEXP_LIKE(NAME, '^[^/]+$'))");

TEST(Prediction, RehearsalPredictsTheRunAndOnlyReadsTheSource)
{
    struct Case {
        const char *name;
        QStringList setup;
        bool runFirst = false;
        const char *realRunFails = nullptr;  // a text the real run's failed steps show
        QString (*fromDemo)(QString) = nullptr;  // the source's dump made from the demo's
        const char *realRunNeverShows = nullptr;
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
        {"a trigger draws from a sequence at its MAXVALUE",
         {"CREATE SEQUENCE SEQ_TASK_ACCESS MAXVALUE 3 NOCACHE START WITH 3", "CREATE TABLE DRAWN(ID NUMBER(38))",
          "INSERT INTO DRAWN(ID) VALUES(SEQ_TASK_ACCESS.NEXTVAL)",
          "CREATE OR REPLACE TRIGGER T_TASK_ACCESS BEFORE INSERT ON TYPE_TASK FOR EACH ROW BEGIN SELECT "
          "SEQ_TASK_ACCESS.NEXTVAL INTO :NEW.ACCESS_ FROM DUAL; END;"},
         false,
         "ORA-08004: sequence SEQ_TASK_ACCESS.NEXTVAL exceeds MAXVALUE and cannot be instantiated"},
        {"task names in VARCHAR2(48 BYTE) of AL32UTF8", {}, false, "ORA-12899: value too large for column", &taskNamesIn48Bytes},
        {"task names in VARCHAR2(48 BYTE) of CL8MSWIN1251", {}, false, nullptr, &inCl8mswin1251, "ORA-12899"},
        {"a database of WE8MSWIN1252", {}, false, nullptr, &inWe8mswin1252},
        {"a trigger draws from a sequence that cycles",
         {"CREATE SEQUENCE SEQ_TASK_ACCESS MAXVALUE 3 CYCLE NOCACHE START WITH 3",
          "CREATE OR REPLACE TRIGGER T_TASK_ACCESS BEFORE INSERT ON TYPE_TASK FOR EACH ROW BEGIN SELECT "
          "SEQ_TASK_ACCESS.NEXTVAL INTO :NEW.ACCESS_ FROM DUAL; END;"}},
        {"a task type name a REGEXP_LIKE check refuses", {regexpCheck}},
        // One byte a letter: the names there pass, the run's longer ones are refused.
        {"a task type name a LENGTHB check refuses in CL8MSWIN1251",
         {"ALTER TABLE TYPE_TASK ADD CONSTRAINT CK_TYPE_TASK_BYTES CHECK (LENGTHB(NAME) <= 30)"}, false,
         "ORA-02290: check constraint (METER.CK_TYPE_TASK_BYTES) violated", &inCl8mswin1251},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandInDb source = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
        if (c.fromDemo)
            source = StandInDb{c.fromDemo(source.dumpText())};
        execute(source, c.setup);
        if (c.runFirst)
            runOn(source);
        const StandInDb other{source.dumpText()};
        const QString before = source.dumpText();
        const qsizetype journalBefore = source.journal().size();

        QTemporaryDir dir;
        const QString snapshot = dir.filePath(QStringLiteral("snapshot.sql"));
        const emulator::Database db = emulator::loadDump(source.path());
        const RunPlan plan = rehearseLive(source, db.user, QStringLiteral("test"), keptIn(snapshot)).plan;
        const RealRun real = runOn(other);

        EXPECT_EQ(comparable(plan.statements), comparable(real.statements));
        ASSERT_EQ(plan.steps.size(), real.rows.size());
        for (std::size_t i = 0; i < real.rows.size(); ++i) {
            EXPECT_EQ(plan.steps[i].caption, real.rows[i].caption);
            EXPECT_EQ(plan.steps[i].result, real.rows[i].result);
            EXPECT_TRUE(plan.steps[i].uncertainBecause.isEmpty());
        }
        EXPECT_EQ(plan.abortMessage, real.abort);
        if (c.realRunNeverShows) {
            for (const test::RecordingLog::Row &r : real.rows)
                EXPECT_FALSE(r.result.contains(QString::fromUtf8(c.realRunNeverShows))) << r.result.toStdString();
        }
        if (c.realRunFails) {
            EXPECT_TRUE(std::any_of(real.rows.begin(), real.rows.end(), [&](const test::RecordingLog::Row &r) {
                return r.result.contains(QString::fromUtf8(c.realRunFails));
            }));
        }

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
    rehearseLive(source, QStringLiteral("METER"), QStringLiteral("Emulator demo.sql"), keptIn(snapshot, 10));
    const Rehearsed rehearsed = rehearseKept(snapshot);
    const RunPlan &plan = rehearsed.plan;
    const QString text = rehearsed.text();
    EXPECT_TRUE(text.contains(QStringLiteral("live database: Emulator demo.sql, user METER"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("could not hold: table TYPE_UNIT: 10 of 13 rows (row limit)\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("could not hold: trigger T_UNIT (of UNIT): stored, but the stand-in cannot run it\n")));

    auto stepNumber = [&](const QString &caption) {
        for (std::size_t i = 0; i < plan.steps.size(); ++i)
            if (plan.steps[i].caption == caption)
                return i + 1;
        ADD_FAILURE() << caption.toStdString();
        return std::size_t{0};
    };
    auto step = [&](const QString &caption) {
        const std::size_t n = stepNumber(caption);
        return n > 0 ? plan.steps[n - 1] : PlannedStep{};
    };
    const QString typeReport = QStringLiteral("Добавление поля \"type_report\" в таблицу \"Unit\"");
    EXPECT_EQ(step(typeReport).uncertainBecause, QStringList{"UNIT"});
    EXPECT_EQ(step(QStringLiteral("Добавление поля \"id_dlms\" в таблицу \"Holiday\"")).uncertainBecause,
              QStringList{});
    EXPECT_GT(plan.uncertainSteps(), 0);
    EXPECT_LT(plan.uncertainSteps(), int(plan.steps.size()));
    EXPECT_TRUE(text.contains(
        QStringLiteral("\nstep %1 is uncertain: it depends on UNIT, which the snapshot does not hold in full\n")
            .arg(stepNumber(typeReport))))
        << text.toStdString();
    EXPECT_EQ(rehearsed.notes.size(), plan.uncertainSteps());
    EXPECT_TRUE(text.contains(QStringLiteral("uncertain steps: %1\n").arg(plan.uncertainSteps())));
}

// Cyrillic in a statement reaches a WE8MSWIN1252 database as its replacement
// character, even for an NVARCHAR2 column: the plan shows what it keeps.
TEST(Prediction, ThePlanShowsTheReplacementCharactersTheDatabaseKeeps)
{
    const StandInDb source{inWe8mswin1252(StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql")).dumpText())};
    QTemporaryDir dir;
    const QString snapshot = dir.filePath(QStringLiteral("snapshot.sql"));
    const Rehearsed rehearsed = rehearseLive(source, QStringLiteral("METER"), QStringLiteral("test"), keptIn(snapshot));
    const RunPlan &plan = rehearsed.plan;
    const QString kept = QStringLiteral("INSERT INTO type_task(type_id,name,access_) "
                                        "VALUES(34,'¿¿¿¿¿¿ ¿¿¿¿¿¿¿ ¿¿¿¿¿¿¿ ¿¿ Tg(¿)',1)");
    const qsizetype insert = plan.statements.indexOf(
        QStringLiteral("INSERT INTO type_task(type_id,name,access_) VALUES(34,'Чтение журнала событий по Tg(Ф)',1)"));
    ASSERT_GE(insert, 0) << plan.statements.join(u'\n').toStdString();
    ASSERT_EQ(plan.keptAs.size(), plan.statements.size());
    EXPECT_EQ(plan.keptAs[insert], kept);
    EXPECT_TRUE(rehearsed.notes.contains(QStringLiteral("the database keeps it as: ") + kept))
        << rehearsed.notes.join(u'\n').toStdString();
    // A statement of plain Latin text is kept as it is sent.
    EXPECT_EQ(plan.keptAs[0], QString());
}

// A check calling REGEXP_LIKE is held and enforced: the plan names the
// insert it refuses, with the live database's error, and no longer lists the
// check among what the snapshot could not hold.
TEST(Prediction, ARegexpCheckPredictsTheRefusedInsert)
{
    const StandInDb source = StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    execute(source, {regexpCheck});
    QTemporaryDir dir;
    const QString snapshot = dir.filePath(QStringLiteral("snapshot.sql"));
    rehearseLive(source, QStringLiteral("METER"), QStringLiteral("Emulator demo.sql"), keptIn(snapshot));
    const Rehearsed rehearsed = rehearseKept(snapshot);
    const RunPlan &plan = rehearsed.plan;
    const QString text = rehearsed.text();
    const QString caption = QStringLiteral("Новый тип заданий \"Чтение журнала включений/отключений\"");
    const QString refused = QStringLiteral("ошибка: ORA-02290: check constraint (METER.CK_TYPE_TASK_NAME) violated");
    const auto planned = std::find_if(plan.steps.begin(), plan.steps.end(),
                                      [&](const PlannedStep &s) { return s.caption == caption; });
    ASSERT_NE(planned, plan.steps.end());
    EXPECT_EQ(planned->result, refused);
    EXPECT_TRUE(planned->uncertainBecause.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("kept, not enforced"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("a run would exit with code 1"))) << text.toStdString();
    EXPECT_EQ(rehearsed.exitCode, 1);

    const RealRun real = runOn(StandInDb{source.dumpText()});
    const auto ran = std::find_if(real.rows.begin(), real.rows.end(),
                                  [&](const test::RecordingLog::Row &r) { return r.caption == caption; });
    ASSERT_NE(ran, real.rows.end());
    EXPECT_EQ(ran->result, refused);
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
        RehearsalOptions options = keptIn(snapshot);
        options.memoryBudget = c.budget;
        SnapshotInfo info;
        rehearseLive(source, QStringLiteral("METER"), QStringLiteral("Emulator demo.sql"), options, &info);
        SnapshotInfo kept;
        const Rehearsed rehearsed = rehearseKept(snapshot, &kept);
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

        const RunPlan &plan = rehearsed.plan;
        const QString text = rehearsed.text();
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
