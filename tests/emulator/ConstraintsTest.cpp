// Unique keys, checks and the delete rules of foreign keys, inline and out
// of line, as Oracle enforces them. A check calling a function the stand-in
// does not evaluate (TRANSLATE here) is kept as written but not enforced: it
// used to refuse every row, and its dump did not load.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

using Rows = std::vector<QStringList>;

TEST(Constraints, UniqueCheckAndDeleteRulesAreEnforced)
{
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE P(ID NUMBER(38) PRIMARY KEY,CODE NVARCHAR2(5) CONSTRAINT UQ_P_CODE UNIQUE,"
        "QTY NUMBER(38) CONSTRAINT CK_P_QTY CHECK (QTY >= 0));\n"
        "CREATE TABLE C(ID NUMBER(38),P_ID NUMBER(38) CONSTRAINT FK_C_P REFERENCES P(ID) ON DELETE CASCADE,"
        "CONSTRAINT PK_C PRIMARY KEY (ID));\n"
        "CREATE TABLE N(ID NUMBER(38),P_ID NUMBER(38),CONSTRAINT FK_N_P FOREIGN KEY (P_ID) REFERENCES P(ID) "
        "ON DELETE SET NULL);\n"
        "ALTER TABLE P ADD CONSTRAINT CK_P_CODE CHECK (TRANSLATE(CODE, '7', 'x') <> 'xx');\n"
        "INSERT INTO P(ID,CODE,QTY) VALUES(1,'a',1);\nINSERT INTO P(ID,CODE,QTY) VALUES(2,'b',2);\n"
        "INSERT INTO C(ID,P_ID) VALUES(10,1);\nINSERT INTO C(ID,P_ID) VALUES(11,2);\n"
        "INSERT INTO N(ID,P_ID) VALUES(20,1);\n"))};
    auto s = db.connect();
    const struct {
        const char *statement;
        const char *answer;
    } cases[] = {
        {"INSERT INTO P(ID,CODE,QTY) VALUES(3,'a',0)", "ORA-00001: unique constraint (U.UQ_P_CODE) violated"},
        {"INSERT INTO P(ID,CODE,QTY) VALUES(3,NULL,0)", "Ok"},
        {"INSERT INTO P(ID,CODE,QTY) VALUES(4,NULL,NULL)", "Ok"},
        {"INSERT INTO P(ID,CODE,QTY) VALUES(5,'e',-1)", "ORA-02290: check constraint (U.CK_P_QTY) violated"},
        {"UPDATE P SET QTY = -5 WHERE ID = 1", "ORA-02290: check constraint (U.CK_P_QTY) violated"},
        {"ALTER TABLE P ADD CONSTRAINT CK_P_ID CHECK (ID < 3)", "ORA-02293: cannot validate (U.CK_P_ID) - check constraint violated"},
        {"UPDATE P SET CODE = '77' WHERE ID = 2", "Ok"},
        {"ALTER TABLE P ADD CONSTRAINT CK_P_NOPE CHECK (REGEXP_LIKE(NOPE, 'x'))", "ORA-00904: \"NOPE\": invalid identifier"},
        {"ALTER TABLE P ADD CONSTRAINT UQ_P_QTY UNIQUE (QTY)", "Ok"},
        {"UPDATE P SET QTY = 2 WHERE ID = 1", "ORA-00001: unique constraint (U.UQ_P_QTY) violated"},
        {"ALTER TABLE C ADD CONSTRAINT UQ_C_P UNIQUE (P_ID)", "Ok"},
        {"DELETE FROM P WHERE ID = 1", "Ok"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exec(*s, QString::fromUtf8(c.statement)), QString::fromUtf8(c.answer)) << c.statement;
    EXPECT_EQ(db.query(QStringLiteral("SELECT ID, P_ID FROM C")), (Rows{{"11", "2"}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT ID, P_ID FROM N")), (Rows{{"20", ""}}));
    EXPECT_EQ(db.query(QStringLiteral("SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, DELETE_RULE "
                                      "FROM USER_CONSTRAINTS WHERE CONSTRAINT_TYPE <> 'P' ORDER BY CONSTRAINT_NAME")),
              (Rows{{"CK_P_CODE", "C", "TRANSLATE(CODE, '7', 'x') <> 'xx'", ""},
                    {"CK_P_QTY", "C", "QTY >= 0", ""},
                    {"FK_C_P", "R", "", "CASCADE"},
                    {"FK_N_P", "R", "", "SET NULL"},
                    {"UQ_C_P", "U", "", ""},
                    {"UQ_P_CODE", "U", "", ""},
                    {"UQ_P_QTY", "U", "", ""}}));
    EXPECT_EQ(StandInDb{db.dumpText()}.dumpText(), db.dumpText());
    // A refused cascade leaves every table as it was.
    ASSERT_EQ(exec(*s, QStringLiteral("CREATE TABLE G(ID NUMBER(38),C_ID NUMBER(38),CONSTRAINT FK_G_C FOREIGN KEY "
                                      "(C_ID) REFERENCES C(ID))")),
              "Ok");
    ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO G(ID,C_ID) VALUES(1,11)")), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("DELETE FROM P WHERE ID = 2")),
              "ORA-02292: integrity constraint (U.FK_G_C) violated - child record found");
    EXPECT_EQ(db.query(QStringLiteral("SELECT ID FROM C")), (Rows{{"11"}}));
}

// A table whose foreign key refers to itself: deleting a parent takes its
// children with it (CASCADE) or clears their reference (SET NULL), whether a
// child row was stored before or after its parent, through grandchildren, and
// for two rows that refer to each other. A row the same statement deletes is
// no one's child: it used to be counted as one, and a loop never ended.
TEST(Constraints, DeleteRulesOfAKeyOnItsOwnTable)
{
    const struct {
        const char *rule;
        const char *remaining;
    } cases[] = {
        {"CASCADE", "5:"},
        {"SET NULL", "2:|3:2|4:|5:|7:"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rule);
        const StandInDb db{smallDump(QStringLiteral(
            "CREATE TABLE T(ID NUMBER(38) PRIMARY KEY,UP NUMBER(38) CONSTRAINT FK_T_T REFERENCES T(ID) ON DELETE %1);\n"
            "INSERT INTO T(ID,UP) VALUES(3,NULL);\nINSERT INTO T(ID,UP) VALUES(2,NULL);\n"
            "INSERT INTO T(ID,UP) VALUES(1,NULL);\nINSERT INTO T(ID,UP) VALUES(4,NULL);\n"
            "INSERT INTO T(ID,UP) VALUES(5,NULL);\nINSERT INTO T(ID,UP) VALUES(6,NULL);\n"
            "INSERT INTO T(ID,UP) VALUES(7,NULL);\n"
            "UPDATE T SET UP = 1 WHERE ID IN (2, 4);\nUPDATE T SET UP = 2 WHERE ID = 3;\n"
            "UPDATE T SET UP = 7 WHERE ID = 6;\nUPDATE T SET UP = 6 WHERE ID = 7;\n"))
                               .arg(QLatin1String(c.rule))};
        auto s = db.connect();
        ASSERT_EQ(exec(*s, QStringLiteral("DELETE FROM T WHERE ID IN (1, 6)")), "Ok");
        QStringList remaining;
        for (const QStringList &row : db.query(QStringLiteral("SELECT ID, UP FROM T ORDER BY ID")))
            remaining << row.join(u':');
        EXPECT_EQ(remaining.join(u'|'), QLatin1String(c.remaining));
        EXPECT_EQ(StandInDb{db.dumpText()}.dumpText(), db.dumpText());
    }
}

// Dropping a column drops the indexes on it, but not the one a key that stays
// is enforced by: the key would be left unenforced and its dump unreadable.
TEST(Constraints, TheIndexOfAKeyThatStaysKeepsItsColumns)
{
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE P(ID NUMBER(38),CODE NUMBER(38));\n"
        "INSERT INTO P(ID,CODE) VALUES(1,2);\nCREATE INDEX IX_P ON P(ID,CODE);\n"
        "ALTER TABLE P ADD CONSTRAINT PK_P PRIMARY KEY (ID);\n"))};
    auto s = db.connect();
    const QString before = db.dumpText();
    EXPECT_EQ(exec(*s, QStringLiteral("ALTER TABLE P DROP (CODE)")),
              "ORA-02429: cannot drop index used for enforcement of unique/primary key");
    EXPECT_EQ(db.dumpText(), before);
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO P(ID,CODE) VALUES(1,3)")), "ORA-00001: unique constraint (U.PK_P) violated");
    ASSERT_EQ(exec(*s, QStringLiteral("ALTER TABLE P DROP CONSTRAINT PK_P")), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("ALTER TABLE P DROP (CODE)")), "Ok");
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM USER_INDEXES WHERE TABLE_NAME = 'P'")), (Rows{{"0"}}));
}

} // namespace
} // namespace dbu::test
