// The statements of an upgrade run, in their exact forms, against the demo
// dump: every one must execute as Oracle would execute it there.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

StandInDb demo() { return StandInDb::fromFile(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql")); }

struct Step {
    const char *statement;
    const char *expected;  // "Ok" for an execute; the first field for a probe ("?" opens with any value)
    bool probe;
};

TEST(StatementForms, RunOfTheToolOnTheDemoSucceeds)
{
    const StandInDb db = demo();
    auto s = db.connect();
    const Step steps[] = {
        {"SELECT possibility FROM type_unit WHERE type_id = 67", "0", true},
        {"UPDATE type_unit SET possibility = 541957 WHERE type_id = 67", "Ok", false},
        {"SELECT COUNT(*) FROM type_unit WHERE type_id = 71", "1", true},
        {"SELECT * FROM type_task WHERE type_id = 256", "", true},
        {"INSERT INTO type_task(type_id,name,access_) VALUES(256,'Запись общих параметров',3)", "Ok", false},
        {"UPDATE type_task SET name = 'Чтение журнала ПКЭ' WHERE type_id = 33", "Ok", false},
        {"SELECT COUNT(*) FROM user_tables WHERE table_name = 'JOURNAL_CORRECT'", "0", true},
        {"CREATE TABLE JOURNAL_CORRECT(UNIT_ID NUMBER(38),ACCOUNT_ID NUMBER(38),DATE_TIME DATE,PARAM NUMBER(38),"
         "CORRECTION NUMBER(38) NOT NULL,CONSTRAINT FK_JOURNAL_CORRECT1 FOREIGN KEY (UNIT_ID) REFERENCES UNIT(UNIT_ID),"
         "CONSTRAINT FK_JOURNAL_CORRECT2 FOREIGN KEY (ACCOUNT_ID) REFERENCES ACCOUNT(ACCOUNT_ID),"
         "CONSTRAINT PK_JOURNAL_CORRECT PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME,PARAM)) "
         "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
         "Ok", false},
        {"CREATE TABLE JOURNAL_COLLAPSE(UNIT_ID NUMBER(38),ACCOUNT_ID NUMBER(38),DATE_TIME DATE,STATUS NUMBER(38) NOT NULL,"
         "CONSTRAINT PK_JOURNAL_COLLAPSE PRIMARY KEY (UNIT_ID,ACCOUNT_ID,DATE_TIME)) "
         "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
         "Ok", false},
        {"SELECT type_report FROM unit", "ORA-00904: \"TYPE_REPORT\": invalid identifier", true},
        {"ALTER TABLE UNIT ADD TYPE_REPORT NVARCHAR2(20)", "Ok", false},
        {"SELECT type_report FROM unit", "", true},
        {"SELECT * FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'UNIT_POWER' AND COLUMN_NAME = 'POWER'", "UNIT_POWER", true},
        {"ALTER TABLE UNIT_POWER ADD(POWER_ FLOAT(48))", "Ok", false},
        {"UPDATE UNIT_POWER SET power_ = power", "Ok", false},
        {"ALTER TABLE UNIT_POWER DROP (POWER)", "Ok", false},
        {"ALTER TABLE UNIT_POWER ADD (POWER FLOAT(48))", "Ok", false},
        {"UPDATE UNIT_POWER SET power = power_", "Ok", false},
        {"ALTER TABLE UNIT_POWER DROP (POWER_)", "Ok", false},
        {"ALTER TABLE QUALITY ADD (EXTREMUM FLOAT(30),TIME_EXTREMUM DATE)", "Ok", false},
        {"SELECT name FROM type_unit WHERE type_id = 15", "ЗеД 216.02", true},
        {"UPDATE type_unit SET name = 'ЛКС 216.02' WHERE type_id = 15", "Ok", false},
        {"INSERT INTO type_unit(type_id,name,possibility) VALUES(271,'ЗеД 216.02',278533)", "Ok", false},
        {"CREATE TABLE DATABASE_INFO(INSTANCE_ID NUMBER(38) NOT NULL,BIAS_TIME_ZONE NUMBER(38) NOT NULL,"
         "VERSION NVARCHAR2(10) NOT NULL,CREATE_DATE DATE NOT NULL) "
         "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
         "Ok", false},
        {"CREATE UNIQUE INDEX DATABASE_INFO_ONE_ROW ON DATABASE_INFO('1')", "Ok", false},
        {"SELECT * FROM DATABASE_INFO", "", true},
        {"SELECT SESSIONTIMEZONE FROM DUAL", "+03:00", true},
        {"INSERT INTO DATABASE_INFO (INSTANCE_ID,BIAS_TIME_ZONE,VERSION,CREATE_DATE) VALUES (2147483646,180,'7.5',"
         "(SELECT SYSDATE FROM DUAL))",
         "Ok", false},
        {"UPDATE DATABASE_INFO SET VERSION = '7.5'", "Ok", false},
        {"SELECT COUNT(*) FROM user_tables WHERE table_name = 'UNIT_ATTENTION'", "0", true},
        {"CREATE TABLE UNIT_ATTENTION(ATTENTION_ID NUMBER(38) NOT NULL,UNIT_ID NUMBER(38) NOT NULL,DATE_TIME DATE NOT NULL,"
         "MESSAGE NVARCHAR2(100) NOT NULL,CONSTRAINT FK_UNIT_ATTENTION FOREIGN KEY (UNIT_ID) REFERENCES UNIT(UNIT_ID),"
         "CONSTRAINT PK_UNIT_ATTENTION PRIMARY KEY (ATTENTION_ID)) "
         "TABLESPACE USERS STORAGE (INITIAL 64K MAXEXTENTS UNLIMITED) LOGGING",
         "Ok", false},
        {"CREATE SEQUENCE SEQ_UNIT_ATTENTION", "Ok", false},
        {"CREATE OR REPLACE TRIGGER TRIGGER_UNIT_ATTENTION BEFORE INSERT ON UNIT_ATTENTION FOR EACH ROW BEGIN SELECT "
         "SEQ_UNIT_ATTENTION.NEXTVAL INTO :NEW.ATTENTION_ID FROM DUAL; END;",
         "Ok", false},
        {"SELECT attention_id FROM unit_attention", "", true},
        {"ALTER TABLE UNIT ADD (DATE_VERIFICATION DATE)", "Ok", false},
        {"UPDATE type_unit SET name = 'ЛКC 428.01' WHERE type_id = 56", "Ok", false},
        {"ALTER TABLE ACCOUNT ADD (ACCOUNT_STATE NUMBER(38) DEFAULT 0 NOT NULL )", "Ok", false},
        {"SELECT account_state FROM account", "0", true},
        {"SELECT MAX(work_time) FROM journal_correct", "ORA-00904: \"WORK_TIME\": invalid identifier", true},
        {"ALTER TABLE JOURNAL_CORRECT ADD WORK_TIME NUMBER(38)", "Ok", false},
        {"SELECT MAX(work_time) FROM journal_correct", "", true},
        {"SELECT  CHAR_LENGTH FROM all_tab_columns WHERE table_name = 'TENANT' AND column_name = 'FIO' AND owner = USER", "50", true},
        {"ALTER TABLE tenant MODIFY fio NVARCHAR2(100)", "Ok", false},
        {"SELECT  CHAR_LENGTH FROM all_tab_columns WHERE table_name = 'TENANT' AND column_name = 'FIO' AND owner = USER", "100", true},
        {"ALTER TABLE DATABASE_INFO ADD SECURE_MODE NUMBER(38) DEFAULT 0 NOT NULL", "Ok", false},
        {"SELECT COUNT(*) FROM user_cons_columns WHERE constraint_name = 'PK_JOURNAL_COLLAPSE'", "3", true},
        {"ALTER TABLE journal_collapse DROP CONSTRAINT PK_JOURNAL_COLLAPSE", "Ok", false},
        {"DROP INDEX PK_JOURNAL_COLLAPSE", "ORA-01418: specified index does not exist", false},
        {"ALTER TABLE journal_collapse ADD CONSTRAINT PK_JOURNAL_COLLAPSE PRIMARY KEY (unit_id,account_id,date_time,status)",
         "Ok", false},
        {"SELECT COUNT(*) FROM user_cons_columns WHERE constraint_name = 'PK_JOURNAL_COLLAPSE'", "4", true},
        {"DROP TABLE UNIT_ATTENTION", "Ok", false},
    };
    for (const Step &step : steps) {
        const QString text = QString::fromUtf8(step.statement);
        const QString got = step.probe ? first(*s, text) : exec(*s, text);
        EXPECT_EQ(got, QString::fromUtf8(step.expected)) << step.statement;
    }
    EXPECT_EQ(db.query(QStringLiteral("SELECT possibility, name FROM type_unit WHERE type_id = 67")),
              (std::vector<QStringList>{{QStringLiteral("541957"), QStringLiteral("ЗеД 742.01")}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT data_type, data_precision, nullable FROM USER_TAB_COLUMNS "
                                      "WHERE table_name = 'UNIT_POWER' AND column_name = 'POWER'")),
              (std::vector<QStringList>{{QStringLiteral("FLOAT"), QStringLiteral("48"), QStringLiteral("Y")}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT power FROM unit_power WHERE unit_id = 2 ORDER BY date_time")),
              (std::vector<QStringList>{{QStringLiteral("1250")}, {QStringLiteral("1180")}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM user_sequences")),
              (std::vector<QStringList>{{QStringLiteral("1")}}));
    EXPECT_TRUE(db.query(QStringLiteral("SELECT * FROM user_triggers")).empty());
}

TEST(StatementForms, ProbeReadsOnlyWhatItShowsAndRowCountIsExact)
{
    const StandInDb db = demo();
    auto s = db.connect();
    s->setText(QStringLiteral("SELECT * FROM type_task WHERE type_id = 33"));
    s->open();
    EXPECT_FALSE(s->eof());
    EXPECT_EQ(s->textByName(QStringLiteral("name")), QStringLiteral("чтение журнала ПКЭ"));
    EXPECT_EQ(s->intByName(QStringLiteral("ACCESS_")), 1);
    EXPECT_EQ(s->rowCount(), 1);
    s->setText(QStringLiteral("SELECT * FROM type_task WHERE type_id = 999"));
    s->open();
    EXPECT_TRUE(s->eof());
    EXPECT_EQ(s->rowCount(), 0);
    s->setText(QStringLiteral("SELECT type_id FROM type_task WHERE access_ = 1 AND type_id > 11"));
    s->open();
    EXPECT_EQ(s->rowCount(), 6);
    EXPECT_EQ(s->firstInt(), 20);
}

} // namespace
} // namespace dbu::test
