// Oracle's errors, each reached by a real statement; a failed statement
// leaves the dump as it was.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

const char *const fixture = R"(CREATE USER T IDENTIFIED BY t;
CREATE TABLE PARENT(ID NUMBER(38),NAME NVARCHAR2(5),CONSTRAINT PK_PARENT PRIMARY KEY (ID));
INSERT INTO PARENT(ID,NAME) VALUES(1,'abcd');
CREATE TABLE CHILD(ID NUMBER(38),PARENT_ID NUMBER(38),CONSTRAINT PK_CHILD PRIMARY KEY (ID));
INSERT INTO CHILD(ID,PARENT_ID) VALUES(10,1);
ALTER TABLE CHILD ADD CONSTRAINT FK_CHILD_PARENT FOREIGN KEY (PARENT_ID) REFERENCES PARENT(ID);
CREATE TABLE J(A NUMBER(38),B NUMBER(38),C NUMBER(38) NOT NULL,CONSTRAINT PK_J PRIMARY KEY (A,B));
CREATE TABLE ONE(X NUMBER(38));
INSERT INTO ONE(X) VALUES(1);
CREATE UNIQUE INDEX ONE_ROW ON ONE('1');
CREATE TABLE DUPS(X NUMBER(38),Y NUMBER(38));
INSERT INTO DUPS(X,Y) VALUES(1,NULL);
INSERT INTO DUPS(X,Y) VALUES(1,2);
CREATE SEQUENCE SEQ_A;
)";

struct Case {
    const char *statement;
    const char *message;
};

TEST(Errors, EachRuleAnswersWithOraclesCodeAndText)
{
    const Case cases[] = {
        {"SELECT * FROM MISSING", "ORA-00942: table or view does not exist"},
        {"SELECT type_report FROM parent", "ORA-00904: \"TYPE_REPORT\": invalid identifier"},
        {"SELECT MAX(nope) FROM missing", "ORA-00942: table or view does not exist"},
        {"CREATE TABLE PARENT(X NUMBER(38))", "ORA-00955: name is already used by an existing object"},
        {"CREATE TABLE seq_a(X NUMBER(38))", "ORA-00955: name is already used by an existing object"},
        {"CREATE SEQUENCE PARENT", "ORA-00955: name is already used by an existing object"},
        {"CREATE UNIQUE INDEX ONE_ROW ON J(A)", "ORA-00955: name is already used by an existing object"},
        {"ALTER TABLE PARENT ADD NAME NVARCHAR2(5)", "ORA-01430: column being added already exists in table"},
        {"ALTER TABLE PARENT ADD X NUMBER(38) NOT NULL",
         "ORA-01758: table must be empty to add mandatory (NOT NULL) column"},
        {"ALTER TABLE J ADD CONSTRAINT PK_J2 PRIMARY KEY (C)", "ORA-02260: table can have only one primary key"},
        {"CREATE TABLE K(A NUMBER(38),CONSTRAINT FK_K FOREIGN KEY (A) REFERENCES J(A))",
         "ORA-02270: no matching unique or primary key for this column-list"},
        {"CREATE TABLE K(A NUMBER(38),CONSTRAINT FK_K FOREIGN KEY (A) REFERENCES NOPE(A))",
         "ORA-00942: table or view does not exist"},
        {"ALTER TABLE PARENT DROP CONSTRAINT PK_PARENT",
         "ORA-02273: this unique/primary key is referenced by some foreign keys"},
        {"DROP TABLE PARENT", "ORA-02449: unique/primary keys in table referenced by foreign keys"},
        {"DROP INDEX PK_NOPE", "ORA-01418: specified index does not exist"},
        {"DROP INDEX PK_PARENT", "ORA-02429: cannot drop index used for enforcement of unique/primary key"},
        {"ALTER TABLE PARENT MODIFY NAME NVARCHAR2(3)",
         "ORA-01441: cannot decrease column length because some value is too big"},
        {"INSERT INTO ONE(X) VALUES(2)", "ORA-00001: unique constraint (T.ONE_ROW) violated"},
        {"INSERT INTO PARENT(ID,NAME) VALUES(1,'b')", "ORA-00001: unique constraint (T.PK_PARENT) violated"},
        {"INSERT INTO CHILD(ID,PARENT_ID) VALUES(11,99)",
         "ORA-02291: integrity constraint (T.FK_CHILD_PARENT) violated - parent key not found"},
        {"DELETE FROM PARENT", "ORA-02292: integrity constraint (T.FK_CHILD_PARENT) violated - child record found"},
        {"INSERT INTO PARENT(ID,NAME) VALUES(2,'toolong')",
         "ORA-12899: value too large for column \"T\".\"PARENT\".\"NAME\" (actual: 7, maximum: 5)"},
        {"INSERT INTO J(A,B,C) VALUES(NULL,1,1)", "ORA-01400: cannot insert NULL into (\"T\".\"J\".\"A\")"},
        {"INSERT INTO J(A,B,C) VALUES(1,1,'')", "ORA-01400: cannot insert NULL into (\"T\".\"J\".\"C\")"},
        {"ALTER TABLE DUPS ADD CONSTRAINT PK_DUPS PRIMARY KEY (X)",
         "ORA-02437: cannot validate (T.PK_DUPS) - primary key violated"},
        {"ALTER TABLE DUPS ADD CONSTRAINT PK_DUPS PRIMARY KEY (Y)",
         "ORA-01449: column contains NULL values; cannot alter to NOT NULL"},
        {"ALTER TABLE DUPS ADD CONSTRAINT PK_PARENT PRIMARY KEY (X)",
         "ORA-02264: name already used by an existing constraint"},
        {"CREATE UNIQUE INDEX DUPS_X ON DUPS(X)", "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found"},
        {"ALTER TABLE J DROP (A)", "ORA-12991: column is referenced in a multi-column constraint"},
        {"ALTER TABLE PARENT DROP (ID)", "ORA-12992: cannot drop parent key column"},
        {"ALTER TABLE PARENT DROP (NOPE)", "ORA-00904: \"NOPE\": invalid identifier"},
        {"ALTER TABLE J DROP CONSTRAINT PK_NOPE", "ORA-02443: Cannot drop constraint  - nonexistent constraint"},
        {"SELECT SEQ_NOPE.NEXTVAL FROM DUAL", "ORA-02289: sequence does not exist"},
        {"INSERT INTO PARENT(ID,NAME) VALUES('x','a')", "ORA-01722: invalid number"},
        {"INSERT INTO PARENT(ID,NAME) VALUES(123456789012345678901234567890123456789,'a')",
         "ORA-01438: value larger than specified precision allowed for this column"},
        {"INSERT INTO J(A,B) VALUES(1)", "ORA-00947: not enough values"},
        {"INSERT INTO J(A,B) VALUES(1,2,3)", "ORA-00913: too many values"},
        {"CREATE TABLE K(A NUMBER(38)) TABLESPACE OTHER", "ORA-00959: tablespace 'OTHER' does not exist"},
        {"CREATE TABLE K(A DATE2)", "ORA-00902: invalid datatype"},
        {"CREATE TABLE K(A NUMBER(38),A DATE)", "ORA-00957: duplicate column name"},
        {"CREATE USER X IDENTIFIED BY y", "ORA-01031: insufficient privileges"},
        {"UPDATE user_tables SET table_name = 'X'", "ORA-01031: insufficient privileges"},
        {"ALTER SESSION SET TIME_ZONE = 'Nowhere/Land'", "ORA-01882: timezone region not found"},
        {"ALTER TABLE ONE DROP PRIMARY KEY", "ORA-02441: Cannot drop nonexistent primary key"},
        {"ALTER TABLE ONE MODIFY X NULL", "ORA-01451: column to be modified to NULL cannot be modified to NULL"},
        {"ALTER TABLE J MODIFY A NULL", "ORA-01451: column to be modified to NULL cannot be modified to NULL"},
        {"CREATE SEQUENCE S INCREMENT BY 0", "ORA-04002: INCREMENT must be a non-zero integer"},
        {"CREATE SEQUENCE S MINVALUE 5 MAXVALUE 5", "ORA-04004: MINVALUE must be less than MAXVALUE"},
        {"CREATE SEQUENCE S START WITH 1 MINVALUE 5", "ORA-04006: START WITH cannot be less than MINVALUE"},
        {"CREATE SEQUENCE S START WITH 9 MAXVALUE 5", "ORA-04008: START WITH cannot be more than MAXVALUE"},
        {"CREATE SEQUENCE S START WITH 6 MAXVALUE 5", "ORA-04008: START WITH cannot be more than MAXVALUE"},
        {"CREATE SEQUENCE S INCREMENT BY -1 START WITH 0", "ORA-04008: START WITH cannot be more than MAXVALUE"},
        {"CREATE SEQUENCE S INCREMENT BY 4 MAXVALUE 5", "ORA-04005: INCREMENT must be less than MAXVALUE minus MINVALUE"},
        {"CREATE SEQUENCE S CACHE 1", "ORA-04010: the number of values to CACHE must be greater than 1"},
        {"CREATE SEQUENCE S MAXVALUE 10 CYCLE", "ORA-04013: number to CACHE must be less than one cycle"},
        {"CREATE TABLE K(A TIMESTAMP(10))", "ORA-30088: datetime/interval precision is out of range"},
        {"INSERT INTO ONE(X) VALUES(X)", "ORA-00984: column not allowed here"},
        {"SELECT X FROM ONE ORDER BY 2", "ORA-01785: ORDER BY item must be the number of a SELECT-list expression"},
        {"SELECT X FROM ONE WHERE X", "ORA-00920: invalid relational operator"},
        {"SELECT X FROM ONE WHERE 'a' LIKE 'a' ESCAPE 'xy'",
         "ORA-01425: escape character must be character string of length 1"},
        {"SELECT UPPER('a', 'b') FROM DUAL", "ORA-00909: invalid number of arguments"},
        {"SELECT DECODE(X, 1) FROM ONE", "ORA-00938: not enough arguments for function"},
        {"SELECT TO_CHAR(X, '999') FROM ONE", "ORA-01481: invalid number format model"},
        {"SELECT :A FROM DUAL", "ORA-01008: not all variables bound"},
        {"SELECT \"A FROM DUAL", "ORA-01740: missing double quote in identifier"},
        // Reading a date against its format model.
        {"SELECT TO_DATE('01', 'DD MM YYYY') FROM DUAL", "ORA-01840: input value not long enough for date format"},
        {"SELECT TO_DATE('xx.01.2024', 'DD.MM.YYYY') FROM DUAL",
         "ORA-01858: a non-numeric character was found where a numeric was expected"},
        {"SELECT TO_DATE('01-Foo-2024', 'DD-MON-YYYY') FROM DUAL", "ORA-01843: not a valid month"},
        {"SELECT TO_DATE('32.01.2024', 'DD.MM.YYYY') FROM DUAL",
         "ORA-01847: day of month must be between 1 and last day of month"},
        {"SELECT TO_DATE('Foo 01.01.2024', 'DY DD.MM.YYYY') FROM DUAL", "ORA-01846: not a valid day of the week"},
        {"SELECT TO_DATE('24', 'HH24') FROM DUAL", "ORA-01850: hour must be between 0 and 23"},
        {"SELECT TO_DATE('13', 'HH') FROM DUAL", "ORA-01849: hour must be between 1 and 12"},
        {"SELECT TO_DATE('60', 'MI') FROM DUAL", "ORA-01851: minutes must be between 0 and 59"},
        {"SELECT TO_DATE('60', 'SS') FROM DUAL", "ORA-01852: seconds must be between 0 and 59"},
        {"SELECT TO_DATE('10 XX', 'HH AM') FROM DUAL", "ORA-01855: AM/A.M. or PM/P.M. required"},
        {"SELECT TO_DATE('01.01.2024 5', 'DD.MM.YYYY') FROM DUAL",
         "ORA-01830: date format picture ends before converting entire input string"},
        // Outside the grammar: a parse error, never a crash.
        {"FROB", "ORA-00900: invalid SQL statement"},
        {"", "ORA-00900: invalid SQL statement"},
        {"SELECT * FROM PARENT WHERE", "ORA-00936: missing expression"},
        {"SELECT * FROM PARENT P Q", "ORA-00933: SQL command not properly ended"},
        {"SELECT ID PARENT", "ORA-00923: FROM keyword not found where expected"},
        {"CREATE TABLE K(A NUMBER(38)", "ORA-00907: missing right parenthesis"},
        {"SELECT 1 FROM DUAL;", "ORA-00911: invalid character"},
        {"SELECT 'abc FROM DUAL", "ORA-01756: quoted string not properly terminated"},
        {"CREATE VIEW V AS SELECT 1 FROM DUAL", "ORA-00901: invalid CREATE command"},
        {"ALTER TABLE PARENT FROBNICATE TO P2", "ORA-01735: invalid ALTER TABLE option"},
    };
    const StandInDb db{QString::fromUtf8(fixture)};
    auto s = db.connect();
    const QString before = db.dumpText();
    for (const Case &c : cases)
        EXPECT_EQ(exec(*s, QString::fromUtf8(c.statement)), QString::fromUtf8(c.message)) << c.statement;
    // Hostile nesting is refused before it can exhaust the stack.
    const QString deep = QStringLiteral("SELECT %1 1 %2 FROM DUAL").arg(QString(300, u'('), QString(300, u')'));
    EXPECT_EQ(exec(*s, deep), "ORA-00900: invalid SQL statement: expressions nested more than 200 levels deep "
                              "(parentheses, NOT, signs, CASE, calls), the stand-in's nesting limit");
    EXPECT_EQ(db.dumpText(), before);
}

TEST(Errors, DataRulesThatNeedState)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    auto s = db.connect();
    // A default fills the existing rows; a mandatory column with one is allowed.
    EXPECT_EQ(exec(*s, QStringLiteral("ALTER TABLE PARENT ADD (FLAG NUMBER(38) DEFAULT 7 NOT NULL)")), "Ok");
    EXPECT_EQ(db.query(QStringLiteral("SELECT flag FROM parent")), (std::vector<QStringList>{{"7"}}));
    // Widening is always allowed, narrowing down to the longest value too.
    EXPECT_EQ(exec(*s, QStringLiteral("ALTER TABLE PARENT MODIFY NAME NVARCHAR2(4)")), "Ok");
    // A primary key dropped takes its index along; its columns become nullable again.
    EXPECT_EQ(exec(*s, QStringLiteral("ALTER TABLE J DROP CONSTRAINT PK_J")), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("DROP INDEX PK_J")), "ORA-01418: specified index does not exist");
    EXPECT_EQ(db.query(QStringLiteral("SELECT nullable FROM user_tab_columns WHERE table_name = 'J' AND column_name = 'A'")),
              (std::vector<QStringList>{{"Y"}}));
    // The child goes first, then the parent.
    EXPECT_EQ(exec(*s, QStringLiteral("DELETE FROM CHILD WHERE PARENT_ID = 1")), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("DROP TABLE CHILD")), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("ALTER TABLE PARENT DROP CONSTRAINT PK_PARENT")), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("DROP TABLE PARENT")), "Ok");
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM user_indexes WHERE table_name = 'PARENT'")),
              (std::vector<QStringList>{{"0"}}));
}

} // namespace
} // namespace dbu::test
