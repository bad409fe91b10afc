// The dictionary views answer with Oracle's column names and values.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

using Rows = std::vector<QStringList>;

const char *const fixture = R"(CREATE USER Meter IDENTIFIED BY pw;
CREATE TABLE T(ID NUMBER(38),N NVARCHAR2(20) NOT NULL,F FLOAT(48),D DATE,R LONG RAW,V NUMBER(10,2) DEFAULT 0,CONSTRAINT PK_T PRIMARY KEY (ID,D)) TABLESPACE USERS STORAGE (INITIAL 128K MAXEXTENTS UNLIMITED) NOLOGGING;
CREATE TABLE BASE(ID NUMBER(38));
ALTER TABLE T ADD CONSTRAINT FK_T_SELF FOREIGN KEY (ID,D) REFERENCES T(ID,D);
CREATE UNIQUE INDEX T_ONE ON BASE('1');
CREATE SEQUENCE S START WITH 5;
CREATE OR REPLACE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW
BEGIN SELECT S.NEXTVAL INTO :NEW.ID FROM DUAL; END;
/
)";

TEST(Dictionary, ColumnsReportTypesLengthsAndNullability)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    EXPECT_EQ(db.query(QStringLiteral("SELECT column_name, data_type, data_length, data_precision, data_scale, "
                                      "char_length, nullable, column_id, data_default FROM USER_TAB_COLUMNS "
                                      "WHERE table_name = 'T' ORDER BY column_id")),
              (Rows{{"ID", "NUMBER", "22", "38", "0", "0", "N", "1", ""},
                    {"N", "NVARCHAR2", "40", "", "", "20", "N", "2", ""},
                    {"F", "FLOAT", "22", "48", "", "0", "Y", "3", ""},
                    {"D", "DATE", "7", "", "", "0", "N", "4", ""},
                    {"R", "LONG RAW", "0", "", "", "0", "Y", "5", ""},
                    {"V", "NUMBER", "22", "10", "2", "0", "Y", "6", "0"}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT owner, table_name FROM all_tab_columns WHERE column_name = 'ID'")),
              (Rows{{"METER", "BASE"}, {"METER", "T"}}));
}

TEST(Dictionary, ConstraintsIndexesSequencesTriggers)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    EXPECT_EQ(db.query(QStringLiteral("SELECT owner, constraint_name, table_name, column_name, position "
                                      "FROM user_cons_columns WHERE constraint_name = 'PK_T'")),
              (Rows{{"METER", "PK_T", "T", "ID", "1"}, {"METER", "PK_T", "T", "D", "2"}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT constraint_name, constraint_type, r_constraint_name FROM user_constraints")),
              (Rows{{"FK_T_SELF", "R", "PK_T"}, {"PK_T", "P", ""}, {"SYS_C9000001", "C", ""}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT index_name, table_name, uniqueness, index_type FROM user_indexes")),
              (Rows{{"PK_T", "T", "UNIQUE", "NORMAL"}, {"T_ONE", "BASE", "UNIQUE", "FUNCTION-BASED NORMAL"}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT sequence_name, min_value, increment_by, last_number FROM user_sequences")),
              (Rows{{"S", "1", "1", "5"}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT trigger_name, table_name, trigger_type, triggering_event, status "
                                      "FROM user_triggers")),
              (Rows{{"TR", "T", "BEFORE EACH ROW", "INSERT", "ENABLED"}}));
}

TEST(Dictionary, TablesKeepTheirStorageClauseOrShowTheDefaults)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    EXPECT_EQ(db.query(QStringLiteral("SELECT table_name, tablespace_name, initial_extent, max_extents, logging "
                                      "FROM user_tables")),
              (Rows{{"BASE", "USERS", "65536", "2147483645", "YES"}, {"T", "USERS", "131072", "2147483645", "NO"}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM user_tables WHERE table_name = 'T'")), (Rows{{"1"}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT dummy FROM dual")), (Rows{{"X"}}));
}

} // namespace
} // namespace dbu::test
