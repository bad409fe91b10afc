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

// A query that names an object answers exactly as if the whole view were
// read: names compare case- and blank-exactly, and only a condition every
// row must meet narrows what is read, so a function, another operator, an OR
// or a condition that fails on other rows first changes nothing.
const char *const namedObjects = R"(CREATE TABLE BASE(ID NUMBER(38) NOT NULL,NAME VARCHAR2(10) NOT NULL);
CREATE TABLE T(ID NUMBER(38) NOT NULL,N NVARCHAR2(20),CONSTRAINT PK_T PRIMARY KEY (ID));
CREATE TABLE "t"(ID NUMBER(38));
CREATE TABLE "T "(ID NUMBER(38));
CREATE INDEX IX_BASE ON BASE(NAME);
CREATE SEQUENCE S;
CREATE OR REPLACE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW
BEGIN SELECT S.NEXTVAL INTO :NEW.ID FROM DUAL; END;
/
CREATE USER V IDENTIFIED BY q;
CREATE TABLE V.T(ID NUMBER(38) NOT NULL);
)";

struct NamedQuery {
    const char *query;   // after SELECT
    QStringList answer;  // rows, values joined by '|'; or the error
};

const NamedQuery namedQueries[] = {
    {"table_name FROM user_tables WHERE table_name = 'T'", {"T"}},
    {"table_name FROM user_tables WHERE table_name = 't'", {"t"}},
    {"table_name FROM user_tables WHERE table_name = 'T '", {"T "}},
    {"COUNT(*) FROM user_tables WHERE table_name = 'NONE'", {"0"}},
    {"x.table_name FROM user_tables x WHERE x.table_name = 'T'", {"T"}},
    {"table_name FROM user_tables WHERE user_tables.table_name = 'T' AND ROWNUM = 1", {"T"}},
    {"table_name FROM user_tables WHERE 'BASE' = table_name", {"BASE"}},
    {"table_name FROM user_tables WHERE table_name = 'T' OR table_name = 'BASE'", {"BASE", "T"}},
    {"table_name FROM user_tables WHERE UPPER(table_name) = 'T'", {"T", "t"}},
    {"table_name FROM user_tables WHERE TRIM(table_name) = 'T'", {"T", "T "}},
    {"table_name FROM user_tables WHERE table_name <> 'T'", {"BASE", "T ", "t"}},
    {"table_name FROM user_tables WHERE table_name = NULL", {}},
    {"table_name FROM user_tables WHERE table_name = ''", {}},
    {"table_name FROM user_tables WHERE table_name = 'T' AND table_name = 'BASE'", {}},
    {"table_name FROM user_tables WHERE table_name = 1", {"ORA-01722: invalid number"}},
    {"COUNT(*) FROM user_tables WHERE tablespace_name > 0 AND table_name = 'NONE'", {"ORA-01722: invalid number"}},
    {"COUNT(*) FROM user_tables WHERE table_name IN (SELECT table_name FROM user_indexes WHERE index_name = 'IX_BASE')",
     {"1"}},
    {"table_name FROM user_tables WHERE table_name IN ('T', 'BASE', 'NONE', 'T')", {"BASE", "T"}},
    {"table_name FROM user_tables WHERE table_name IN ('t', 'T ')", {"T ", "t"}},
    {"table_name FROM user_tables WHERE table_name NOT IN ('T', 'BASE')", {"T ", "t"}},
    {"table_name FROM user_tables WHERE table_name IN ('T', 1)", {"ORA-01722: invalid number"}},
    {"table_name FROM user_tables WHERE table_name IN ('T', NULL)", {"T"}},
    {"table_name, column_name FROM user_tab_columns WHERE table_name IN ('T', 'BASE') AND column_name IN ('N', 'NAME')",
     {"BASE|NAME", "T|N"}},
    {"constraint_name FROM user_constraints WHERE table_name IN ('T') AND constraint_type = 'P'", {"PK_T"}},
    {"column_name, column_id FROM user_tab_columns WHERE table_name = 'BASE' AND column_name = 'NAME'", {"NAME|2"}},
    {"table_name FROM user_tab_columns WHERE column_name = 'ID' AND table_name = 't'", {"t"}},
    {"owner, table_name FROM all_tables WHERE table_name = 'T'", {"U|T", "V|T"}},
    {"owner, table_name FROM all_tables WHERE owner = 'V' AND table_name = 'T'", {"V|T"}},
    {"owner, column_name FROM all_tab_columns WHERE owner = 'U' AND table_name = 'T'", {"U|ID", "U|N"}},
    {"constraint_name, constraint_type FROM user_constraints WHERE table_name = 'T'", {"PK_T|P", "SYS_C9000003|C"}},
    {"owner, table_name FROM all_constraints WHERE constraint_name = 'SYS_C9000001'", {"U|BASE", "V|T"}},
    {"owner, constraint_name FROM user_constraints WHERE owner = 'V'", {}},
    {"constraint_name, column_name FROM user_cons_columns WHERE constraint_name = 'SYS_C9000002'",
     {"SYS_C9000002|NAME"}},
    {"constraint_name, position FROM user_cons_columns WHERE table_name = 'T' AND column_name = 'ID'",
     {"PK_T|1", "SYS_C9000003|"}},
    {"index_name, table_name, uniqueness FROM user_indexes WHERE index_name = 'IX_BASE'", {"IX_BASE|BASE|NONUNIQUE"}},
    {"index_name FROM user_indexes WHERE table_name = 'T'", {"PK_T"}},
    {"index_name, column_name FROM user_ind_columns WHERE index_name = 'PK_T'", {"PK_T|ID"}},
    {"index_owner, column_name FROM all_ind_columns WHERE index_owner = 'U' AND table_name = 'BASE'", {"U|NAME"}},
    {"sequence_name, last_number FROM user_sequences WHERE sequence_name = 'S'", {"S|1"}},
    {"sequence_owner FROM all_sequences WHERE sequence_owner = 'V'", {}},
    {"trigger_name, table_name FROM user_triggers WHERE trigger_name = 'TR'", {"TR|T"}},
    {"trigger_name FROM user_triggers WHERE table_name = 'BASE'", {}},
    {"object_name, object_type FROM user_objects WHERE object_name = 'T'", {"T|TABLE"}},
    {"object_name FROM user_objects WHERE object_type = 'INDEX'", {"IX_BASE", "PK_T"}},
};

TEST(Dictionary, AQueryNamingAnObjectAnswersAsTheWholeView)
{
    const StandInDb db{smallDump(QString::fromUtf8(namedObjects))};
    for (const NamedQuery &q : namedQueries) {
        QStringList answer;
        try {
            for (const QStringList &row : db.query(QStringLiteral("SELECT ") + QString::fromUtf8(q.query)))
                answer << row.join(u'|');
        } catch (const DbError &e) {
            answer << e.message();
        }
        EXPECT_EQ(answer, q.answer) << q.query;
    }
}

} // namespace
} // namespace dbu::test
