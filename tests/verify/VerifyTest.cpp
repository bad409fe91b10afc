#include "engine/Session.h"
#include "support/QStringPrinter.h"
#include "support/RecordingLog.h"
#include "support/fixtures/StandInDb.h"
#include "upgrade/Upgrade.h"
#include "verify/Verify.h"

#include <gtest/gtest.h>

using namespace dbu;
using namespace dbu::test;

namespace {

QString demoPath() { return QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"); }

void runUpgrade(const StandInDb &db)
{
    const auto session = db.connect();
    RecordingLog log;
    Upgrade upgrade(*session, log);
    upgrade.run();
    session->finish();
}

verify::Verdict verifyOf(const StandInDb &db)
{
    const auto session = db.connect();
    return verify::verifyDatabase(*session);
}

// The lines of the differences alone, without the count and the verdict.
QStringList differenceLines(const verify::Verdict &verdict)
{
    QStringList lines = verify::reportLines(verdict);
    return lines.mid(0, lines.size() - 2);
}

// The demo as a run leaves it, made once.
const QString &upgradedDemo()
{
    static const QString text = [] {
        StandInDb db = StandInDb::fromFile(demoPath());
        runUpgrade(db);
        return db.dumpText();
    }();
    return text;
}

void execute(const StandInDb &db, const QStringList &statements)
{
    const auto session = db.connect();
    session->setParamCheck(false);
    for (const QString &statement : statements) {
        session->setText(statement);
        session->execute();
    }
    session->finish();
}

} // namespace

TEST(Verify, TheDemoAfterARunMatches)
{
    const StandInDb db(upgradedDemo());
    const verify::Verdict verdict = verifyOf(db);
    EXPECT_EQ(differenceLines(verdict), QStringList());
    EXPECT_EQ(verify::reportLines(verdict).last(), "verify: matches version 7.5");
    EXPECT_EQ(verify::exitCode(verdict), 0);
}

TEST(Verify, BeforeARunEveryDifferenceIsOneARunFixesAndAfterItNoneIsLeft)
{
    const StandInDb db = StandInDb::fromFile(demoPath());
    const verify::Verdict before = verifyOf(db);
    ASSERT_FALSE(before.matches());
    for (const QString &line : differenceLines(before))
        EXPECT_TRUE(line.endsWith("; a run fixes this")) << qPrintable(line);
    EXPECT_EQ(verify::exitCode(before), verify::differencesExitCode);
    EXPECT_EQ(verify::reportLines(before).last(),
              QStringLiteral("verify: %1 differences (%1 fixed by a run, 0 by no step)").arg(before.differences.size()));
    runUpgrade(db);
    EXPECT_EQ(differenceLines(verifyOf(db)), QStringList());
}

TEST(Verify, EachSeededDifferenceIsReportedAloneWithWhoFixesIt)
{
    const QString pult = "CREATE TABLE PULT(UNIT_ID NUMBER(38),PULT %1,CONSTRAINT FK_PULT FOREIGN KEY (UNIT_ID) "
                         "REFERENCES UNIT(UNIT_ID),CONSTRAINT PK_PULT PRIMARY KEY (UNIT_ID))";
    const QString replaceCollapseKey = "ALTER TABLE JOURNAL_COLLAPSE DROP CONSTRAINT PK_JOURNAL_COLLAPSE";
    const struct {
        const char *name;
        QStringList statements;
        QString line;
    } cases[] = {
        {"wrong type", {"DROP TABLE PULT", pult.arg("FLOAT(30) NOT NULL")},
         "verify: PULT: column PULT, type: 7.5 defines NUMBER(38); the database holds FLOAT(30); no step fixes this"},
        {"wrong length of a created column", {"ALTER TABLE NOTIFICATION MODIFY PHONE_1 NVARCHAR2(30)"},
         "verify: NOTIFICATION: column PHONE_1, type: 7.5 defines NVARCHAR2(25); the database holds NVARCHAR2(30); "
         "no step fixes this"},
        {"wrong length of the widened column", {"ALTER TABLE TENANT MODIFY FIO NVARCHAR2(120)"},
         "verify: TENANT: column FIO, type: 7.5 defines NVARCHAR2(100); the database holds NVARCHAR2(120); "
         "a run fixes this"},
        {"missing NOT NULL", {"DROP TABLE PULT", pult.arg("NUMBER(38)")},
         "verify: PULT: column PULT, NOT NULL: 7.5 defines NOT NULL; the database holds NULL; no step fixes this"},
        {"missing default",
         {"DROP TABLE CTRL_JOURNAL",
          "CREATE TABLE CTRL_JOURNAL(UNIT_ID NUMBER(38),DATE_TIME DATE,EVENT_ID NUMBER(38) NOT NULL,DESCRIPTION "
          "NVARCHAR2(50),CONSTRAINT FK_CTRL_JOURNAL FOREIGN KEY (UNIT_ID) REFERENCES CTRL_DEVICE(UNIT_ID),"
          "CONSTRAINT PK_CTRL_JOURNAL PRIMARY KEY (UNIT_ID,DATE_TIME))"},
         "verify: CTRL_JOURNAL: column EVENT_ID, default: 7.5 defines 0; the database holds none; no step fixes this"},
        {"journal key on four other columns",
         {replaceCollapseKey,
          "ALTER TABLE JOURNAL_COLLAPSE ADD CONSTRAINT PK_JOURNAL_COLLAPSE PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME,VOLTAGE)"},
         "verify: JOURNAL_COLLAPSE: primary key PK_JOURNAL_COLLAPSE, definition: 7.5 defines "
         "(UNIT_ID,ACCOUNT_ID,DATE_TIME,STATUS); the database holds (UNIT_ID,ACCOUNT_ID,DATE_TIME,VOLTAGE); "
         "no step fixes this"},
        {"journal key of three columns",
         {replaceCollapseKey,
          "ALTER TABLE JOURNAL_COLLAPSE ADD CONSTRAINT PK_JOURNAL_COLLAPSE PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME)"},
         "verify: JOURNAL_COLLAPSE: primary key PK_JOURNAL_COLLAPSE, definition: 7.5 defines "
         "(UNIT_ID,ACCOUNT_ID,DATE_TIME,STATUS); the database holds (UNIT_ID,ACCOUNT_ID,DATE_TIME); a run fixes this"},
        {"journal key under another name",
         {replaceCollapseKey,
          "ALTER TABLE JOURNAL_COLLAPSE ADD CONSTRAINT JC_KEY PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME)"},
         "verify: JOURNAL_COLLAPSE: primary key PK_JOURNAL_COLLAPSE, definition: 7.5 defines "
         "PK_JOURNAL_COLLAPSE (UNIT_ID,ACCOUNT_ID,DATE_TIME,STATUS); the database holds JC_KEY "
         "(UNIT_ID,ACCOUNT_ID,DATE_TIME); no step fixes this"},
        {"missing foreign key", {"ALTER TABLE PULT DROP CONSTRAINT FK_PULT"},
         "verify: PULT: foreign key FK_PULT: 7.5 defines (UNIT_ID) REFERENCES UNIT(UNIT_ID); the database has none; "
         "no step fixes this"},
        {"missing index", {"DROP INDEX DATABASE_INFO_ONE_ROW"},
         "verify: DATABASE_INFO: index DATABASE_INFO_ONE_ROW: 7.5 defines UNIQUE ON DATABASE_INFO('1'); the database "
         "has none; a run fixes this"},
        {"missing trigger", {"DROP TRIGGER TRIGGER_UNIT_ATTENTION"},
         "verify: UNIT_ATTENTION: trigger TRIGGER_UNIT_ATTENTION: 7.5 defines it; the database has none; a run fixes this"},
        {"trigger on another sequence",
         {"CREATE SEQUENCE SEQ_OTHER",
          "CREATE OR REPLACE TRIGGER TRIGGER_UNIT_ATTENTION BEFORE INSERT ON UNIT_ATTENTION FOR EACH ROW BEGIN SELECT "
          "SEQ_OTHER.NEXTVAL INTO :NEW.ATTENTION_ID FROM DUAL; END;"},
         "verify: UNIT_ATTENTION: trigger TRIGGER_UNIT_ATTENTION, numbers rows with: 7.5 defines "
         "SEQ_UNIT_ATTENTION.NEXTVAL INTO :NEW.ATTENTION_ID; the database holds SEQ_OTHER.NEXTVAL INTO :NEW.ATTENTION_ID; "
         "no step fixes this"},
        {"type name that differs", {"UPDATE type_unit SET name = 'ЗеД 605М' WHERE type_id = 127"},
         "verify: TYPE_UNIT: row TYPE_ID 127, NAME: 7.5 defines 'ЗеД 605'; the database holds 'ЗеД 605М'; "
         "no step fixes this"},
        {"type name that a rename gives", {"UPDATE type_unit SET name = 'Модем' WHERE type_id = 131"},
         "verify: TYPE_UNIT: row TYPE_ID 131, NAME: 7.5 defines 'Модем для ЗеД 605(615)'; the database holds 'Модем'; "
         "a run fixes this"},
        {"possibility mask that differs", {"UPDATE type_unit SET possibility = 1 WHERE type_id = 127"},
         "verify: TYPE_UNIT: row TYPE_ID 127, POSSIBILITY: 7.5 defines 525572; the database holds 1; no step fixes this"},
        {"possibility mask that the start corrects", {"UPDATE type_unit SET possibility = 1 WHERE type_id = 67"},
         "verify: TYPE_UNIT: row TYPE_ID 67, POSSIBILITY: 7.5 defines 541957; the database holds 1; a run fixes this"},
        {"version 7.4", {"UPDATE DATABASE_INFO SET VERSION = '7.4'"},
         "verify: DATABASE_INFO: row, VERSION: 7.5 defines '7.5'; the database holds '7.4'; a run fixes this"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const StandInDb db(upgradedDemo());
        execute(db, c.statements);
        EXPECT_EQ(differenceLines(verifyOf(db)), QStringList{c.line});
    }
}

TEST(Verify, ReadsWithOneSelectAViewWhateverTheSchemaHolds)
{
    QStringList extra;
    for (int i = 0; i < 30; ++i)
        extra << QStringLiteral("CREATE TABLE EXTRA_%1(ID NUMBER(38),NAME NVARCHAR2(20),CONSTRAINT PK_EXTRA_%1 PRIMARY "
                                "KEY (ID))")
                     .arg(i);
    const StandInDb small(upgradedDemo());
    const StandInDb large(upgradedDemo());
    execute(large, extra);
    const auto opened = [](const StandInDb &db) {
        const qsizetype before = db.journal().size();
        const verify::Verdict verdict = verifyOf(db);
        const QStringList sent = db.journal().mid(before);
        for (const QString &line : sent)
            EXPECT_TRUE(line.startsWith("connect ") || line.startsWith("open SELECT ")) << qPrintable(line);
        return std::pair{sent.size(), verdict};
    };
    const auto [smallSent, smallVerdict] = opened(small);
    const auto [largeSent, largeVerdict] = opened(large);
    EXPECT_EQ(smallSent, largeSent);
    EXPECT_TRUE(largeVerdict.matches());
    EXPECT_EQ(largeVerdict.unnamed.tables, smallVerdict.unnamed.tables + 30);
    EXPECT_EQ(largeVerdict.unnamed.indexes, smallVerdict.unnamed.indexes + 30);
}
