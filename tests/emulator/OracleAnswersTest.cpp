// Statements whose answers are Oracle's own: each runs through the console on
// a fresh copy of a small schema and must print what Oracle 19c answers.
#include "StandInHelpers.h"
#include "emulator/session/EmulatorSession.h"
#include "emulator/session/SqlConsole.h"
#include "support/fixtures/StandInDb.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

const char *const schema = "CREATE TABLE T(ID NUMBER(38) NOT NULL,A NUMBER(38),B NVARCHAR2(10),"
                           "CONSTRAINT PK_T PRIMARY KEY (ID));\n"
                           "INSERT INTO T(ID,A,B) VALUES(1,10,'x');\n"
                           "CREATE TABLE X(ID NUMBER(38));\n"
                           "CREATE TABLE N(ID NUMBER(38),V NUMBER);\n"
                           "CREATE TABLE E(ID NUMBER(38),D DATE);\n"
                           "CREATE TABLE W(K NUMBER(38),C VARCHAR2(5) DEFAULT 'x' NOT NULL,"
                           "CONSTRAINT FK_W FOREIGN KEY (K) REFERENCES T(ID));\n"
                           "CREATE USER V IDENTIFIED BY q;\n"
                           "CREATE TABLE V.T(ID NUMBER(38),B NVARCHAR2(20));\n";

struct Answer {
    const char *behaviour;
    const char *statements;
    const char *oracle;  // what the console prints
};

const Answer answers[] = {
    {"one index a column list", "CREATE INDEX IX2 ON T(B);\nCREATE INDEX IX3 ON T(B);\nCREATE UNIQUE INDEX IX_T_ID ON T(ID);",
     "-- ok\nORA-01408: such column list already indexed\nORA-01408: such column list already indexed\n"},
    {"a key enforced by an index that is there, which cannot be dropped then",
     "CREATE INDEX IX_X_ID ON X(ID);\nALTER TABLE X ADD CONSTRAINT PK_X PRIMARY KEY (ID);\n"
     "SELECT INDEX_NAME FROM USER_CONSTRAINTS WHERE CONSTRAINT_NAME = 'PK_X';\n"
     "SELECT INDEX_NAME, UNIQUENESS FROM USER_INDEXES WHERE TABLE_NAME = 'X';\n"
     "INSERT INTO X(ID) VALUES(1);\nINSERT INTO X(ID) VALUES(1);\nDROP INDEX IX_X_ID;\nCREATE INDEX IX2 ON X(ID);",
     "-- ok\n-- ok\nINDEX_NAME\nIX_X_ID\n-- 1 row\nINDEX_NAME\tUNIQUENESS\nIX_X_ID\tNONUNIQUE\n-- 1 row\n"
     "-- 1 row\nORA-00001: unique constraint (U.PK_X) violated\n"
     "ORA-02429: cannot drop index used for enforcement of unique/primary key\n"
     "ORA-01408: such column list already indexed\n"},
    {"dropping a key keeps an index that was there before and drops its own",
     "CREATE INDEX IX_N ON N(V,ID);\nALTER TABLE N ADD CONSTRAINT PK_N PRIMARY KEY (ID,V);\n"
     "ALTER TABLE N DROP CONSTRAINT PK_N;\nALTER TABLE X ADD CONSTRAINT PK_X PRIMARY KEY (ID);\n"
     "ALTER TABLE X DROP PRIMARY KEY;\nINSERT INTO N(ID,V) VALUES(1,2);\nINSERT INTO N(ID,V) VALUES(1,2);\n"
     "SELECT INDEX_NAME FROM USER_INDEXES WHERE TABLE_NAME IN ('X','N');",
     "-- ok\n-- ok\n-- ok\n-- ok\n-- ok\n-- 1 row\n-- 1 row\nINDEX_NAME\nIX_N\n-- 1 row\n"},
    {"a key on a unique index of its own name",
     "CREATE UNIQUE INDEX PK_X ON X(ID);\nALTER TABLE X ADD CONSTRAINT PK_X PRIMARY KEY (ID);\n"
     "ALTER TABLE X DROP CONSTRAINT PK_X;\nSELECT INDEX_NAME, UNIQUENESS FROM USER_INDEXES WHERE TABLE_NAME = 'X';",
     "-- ok\n-- ok\n-- ok\nINDEX_NAME\tUNIQUENESS\nPK_X\tUNIQUE\n-- 1 row\n"},
    {"one key a column list",
     "ALTER TABLE X ADD CONSTRAINT UQ_X UNIQUE (ID);\nALTER TABLE X ADD CONSTRAINT PK_X PRIMARY KEY (ID);\n"
     "CREATE TABLE K2(A NUMBER(38),CONSTRAINT PK_K2 PRIMARY KEY (A),CONSTRAINT UQ_K2 UNIQUE (A));",
     "-- ok\nORA-02261: such unique or primary key already exists in the table\n"
     "ORA-02261: such unique or primary key already exists in the table\n"},
    {"a foreign key given twice",
     "ALTER TABLE W ADD CONSTRAINT FK_W2 FOREIGN KEY (K) REFERENCES T(ID);\n"
     "CREATE TABLE W2(K NUMBER(38),CONSTRAINT A1 FOREIGN KEY (K) REFERENCES T(ID),"
     "CONSTRAINT A2 FOREIGN KEY (K) REFERENCES T(ID));",
     "ORA-02275: such a referential constraint already exists in the table\n"
     "ORA-02274: duplicate referential constraint specifications\n"},
    {"a foreign key from text to a number",
     "CREATE TABLE W3(K NVARCHAR2(10),CONSTRAINT FK_W3 FOREIGN KEY (K) REFERENCES T(ID));",
     "ORA-02267: column type incompatible with referenced column type\n"},
    {"LONG columns of the dictionary",
     "SELECT COLUMN_NAME FROM USER_TAB_COLUMNS WHERE DATA_DEFAULT = '0';\n"
     "SELECT UPPER(DATA_DEFAULT) FROM USER_TAB_COLUMNS;\nSELECT DATA_DEFAULT FROM USER_TAB_COLUMNS ORDER BY DATA_DEFAULT;\n"
     "SELECT MAX(DATA_DEFAULT) FROM USER_TAB_COLUMNS;\n"
     "SELECT CONSTRAINT_NAME FROM USER_CONSTRAINTS WHERE SEARCH_CONDITION = 'x';\n"
     "SELECT TRIGGER_NAME FROM USER_TRIGGERS WHERE TRIGGER_BODY IS NULL;",
     "ORA-00997: illegal use of LONG datatype\nORA-00932: inconsistent datatypes: expected CHAR got LONG\n"
     "ORA-00997: illegal use of LONG datatype\nORA-00932: inconsistent datatypes: expected - got LONG\n"
     "ORA-00997: illegal use of LONG datatype\nTRIGGER_NAME\n-- 0 rows\n"},
    {"a NOT NULL column is a check constraint; a default keeps its text",
     "SELECT CONSTRAINT_TYPE, SEARCH_CONDITION, DELETE_RULE FROM USER_CONSTRAINTS WHERE TABLE_NAME = 'W' "
     "ORDER BY CONSTRAINT_TYPE;\n"
     "SELECT DATA_DEFAULT, DEFAULT_LENGTH FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'W' AND COLUMN_NAME = 'C';",
     "CONSTRAINT_TYPE\tSEARCH_CONDITION\tDELETE_RULE\nC\t\"C\" IS NOT NULL\t\nR\t\tNO ACTION\n-- 2 rows\n"
     "DATA_DEFAULT\tDEFAULT_LENGTH\n'x' \t4\n-- 1 row\n"},
    {"CHAR length semantics in AL32UTF8",
     "CREATE TABLE CH(V VARCHAR2(20 CHAR),W VARCHAR2(5 CHAR));\nINSERT INTO CH(W) VALUES('ЖЖЖЖЖ');\n"
     "SELECT DATA_LENGTH, CHAR_USED FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'CH' AND COLUMN_NAME = 'V';\n"
     "CREATE TABLE NC(X NVARCHAR2(10 CHAR));",
     "-- ok\n-- 1 row\nDATA_LENGTH\tCHAR_USED\n80\tC\n-- 1 row\nORA-00907: missing right parenthesis\n"},
    {"INTEGER in the dictionary",
     "CREATE TABLE I(X INTEGER);\nSELECT DATA_TYPE, DATA_PRECISION, DATA_SCALE FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'I';",
     "-- ok\nDATA_TYPE\tDATA_PRECISION\tDATA_SCALE\nNUMBER\t\t0\n-- 1 row\n"},
    {"the columns of USER_TAB_COLUMNS", "SELECT * FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'NONE';",
     "TABLE_NAME\tCOLUMN_NAME\tDATA_TYPE\tDATA_TYPE_MOD\tDATA_TYPE_OWNER\tDATA_LENGTH\tDATA_PRECISION\tDATA_SCALE\t"
     "NULLABLE\tCOLUMN_ID\tDEFAULT_LENGTH\tDATA_DEFAULT\tNUM_DISTINCT\tLOW_VALUE\tHIGH_VALUE\tDENSITY\tNUM_NULLS\t"
     "NUM_BUCKETS\tLAST_ANALYZED\tSAMPLE_SIZE\tCHARACTER_SET_NAME\tCHAR_COL_DECL_LENGTH\tGLOBAL_STATS\tUSER_STATS\t"
     "AVG_COL_LEN\tCHAR_LENGTH\tCHAR_USED\tV80_FMT_IMAGE\tDATA_UPGRADED\tHISTOGRAM\tDEFAULT_ON_NULL\t"
     "IDENTITY_COLUMN\tEVALUATION_EDITION\tUNUSABLE_BEFORE\tUNUSABLE_BEGINNING\tCOLLATION\n-- 0 rows\n"},
    {"every schema in the ALL_ views, the own in the USER_ views",
     "SELECT OWNER, TABLE_NAME FROM ALL_TABLES WHERE TABLE_NAME = 'T';\n"
     "SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'T';\nSELECT B FROM V.T;\nSELECT USER FROM DUAL;",
     "OWNER\tTABLE_NAME\nU\tT\nV\tT\n-- 2 rows\nCOUNT(*)\n1\n-- 1 row\nB\n-- 0 rows\nUSER\nU\n-- 1 row\n"},
    {"another schema is not the client's to change",
     "INSERT INTO V.T(ID) VALUES(1);\nCREATE TABLE NOPE.Z(A NUMBER);\nSELECT * FROM NOPE.T;",
     "ORA-01031: insufficient privileges\nORA-01918: user 'NOPE' does not exist\n"
     "ORA-00942: table or view does not exist\n"},
    {"NUMBER arithmetic is decimal with 38 and more digits",
     "INSERT INTO N(ID,V) VALUES(10, 0.1 + 0.2);\nINSERT INTO N(ID,V) VALUES(9, 12345678901234567890123);\n"
     "SELECT V FROM N ORDER BY ID;\nSELECT 1/3 AS T, 2/3 AS U, 10/3 AS W FROM DUAL;",
     "-- 1 row\n-- 1 row\nV\n12345678901234567890123\n.3\n-- 2 rows\nT\tU\tW\n"
     ".3333333333333333333333333333333333333333\t.6666666666666666666666666666666666666667\t"
     "3.33333333333333333333333333333333333333\n-- 1 row\n"},
    {"a number as text", "SELECT TO_CHAR(0.5) AS A, 'v' || -0.25 AS B FROM DUAL;", "A\tB\n.5\tv-.25\n-- 1 row\n"},
    {"a NUMBER beyond Oracle's range", "SELECT 1E125 * 10 FROM DUAL;", "ORA-01426: numeric overflow\n"},
    {"a text becomes a date by NLS_DATE_FORMAT", "INSERT INTO E(ID,D) VALUES(5, '2024-01-01');",
     "ORA-01861: literal does not match format string\n"},
    {"dates to text by NLS_DATE_FORMAT and by format models",
     "INSERT INTO E(ID,D) VALUES(6, '01-feb-24');\n"
     "SELECT D, 'v' || D AS V, TO_CHAR(TO_DATE('01.02.2024 13:05','DD.MM.YYYY HH24:MI'), 'YYYY-MM-DD HH:MI:SS PM') AS W "
     "FROM E;\nSELECT TO_DATE('01.02.2024','DD.MM.YYY') FROM DUAL;",
     "-- 1 row\nD\tV\tW\n01-FEB-24\tv01-FEB-24\t2024-02-01 01:05:00 PM\n-- 1 row\n"
     "ORA-01821: date format not recognized\n"},
    {"ALTER SESSION sets NLS_DATE_FORMAT",
     "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD';\nINSERT INTO E(ID,D) VALUES(5, '2024-01-31');\n"
     "SELECT D FROM E;\nSELECT TO_DATE('2024-02-30') FROM DUAL;",
     "-- ok\n-- 1 row\nD\n2024-01-31\n-- 1 row\nORA-01839: date not valid for month specified\n"},
    {"NEXTVAL stops at MAXVALUE",
     "CREATE SEQUENCE S3 MAXVALUE 3;\nSELECT S3.NEXTVAL FROM DUAL;\nSELECT S3.NEXTVAL FROM DUAL;\n"
     "SELECT S3.NEXTVAL FROM DUAL;\nSELECT S3.NEXTVAL FROM DUAL;",
     "-- ok\nNEXTVAL\n1\n-- 1 row\nNEXTVAL\n2\n-- 1 row\nNEXTVAL\n3\n-- 1 row\n"
     "ORA-08004: sequence S3.NEXTVAL exceeds MAXVALUE and cannot be instantiated\n"},
    {"CYCLE starts again at MINVALUE",
     "CREATE SEQUENCE C MINVALUE 2 MAXVALUE 6 INCREMENT BY 2 START WITH 5 CYCLE NOCACHE;\n"
     "SELECT C.NEXTVAL FROM DUAL;\nSELECT C.NEXTVAL FROM DUAL;\nSELECT C.NEXTVAL FROM DUAL;",
     "-- ok\nNEXTVAL\n5\n-- 1 row\nNEXTVAL\n2\n-- 1 row\nNEXTVAL\n4\n-- 1 row\n"},
    {"a descending sequence starts at MAXVALUE and stops at MINVALUE",
     "CREATE SEQUENCE D INCREMENT BY -2 MINVALUE -4 MAXVALUE -1;\nSELECT D.NEXTVAL FROM DUAL;\n"
     "SELECT D.NEXTVAL FROM DUAL;\nSELECT D.NEXTVAL FROM DUAL;",
     "-- ok\nNEXTVAL\n-1\n-- 1 row\nNEXTVAL\n-3\n-- 1 row\n"
     "ORA-08004: sequence D.NEXTVAL goes below MINVALUE and cannot be instantiated\n"},
    {"USER_SEQUENCES of a cached and an uncached sequence",
     "CREATE SEQUENCE K START WITH 10 INCREMENT BY 5 CACHE 3 ORDER;\nCREATE SEQUENCE L NOCACHE CYCLE MAXVALUE 9;\n"
     "SELECT K.NEXTVAL, L.NEXTVAL FROM DUAL;\nSELECT K.NEXTVAL FROM DUAL;\n"
     "SELECT SEQUENCE_NAME, MIN_VALUE, MAX_VALUE, INCREMENT_BY, CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE, LAST_NUMBER "
     "FROM USER_SEQUENCES ORDER BY SEQUENCE_NAME;",
     "-- ok\n-- ok\nNEXTVAL\tNEXTVAL\n10\t1\n-- 1 row\nNEXTVAL\n15\n-- 1 row\n"
     "SEQUENCE_NAME\tMIN_VALUE\tMAX_VALUE\tINCREMENT_BY\tCYCLE_FLAG\tORDER_FLAG\tCACHE_SIZE\tLAST_NUMBER\n"
     "K\t1\t9999999999999999999999999999\t5\tN\tY\t3\t25\nL\t1\t9\t1\tY\tN\t0\t2\n-- 2 rows\n"},
    {"the bounds of Oracle's own DDL",
     "CREATE SEQUENCE B MINVALUE 1 MAXVALUE 9999999999999999999999999999 START WITH 7;\n"
     "CREATE SEQUENCE DN INCREMENT BY -1 MINVALUE -999999999999999999999999999 MAXVALUE -1;\n"
     "SELECT SEQUENCE_NAME, MIN_VALUE, MAX_VALUE, LAST_NUMBER FROM USER_SEQUENCES ORDER BY SEQUENCE_NAME;",
     "-- ok\n-- ok\nSEQUENCE_NAME\tMIN_VALUE\tMAX_VALUE\tLAST_NUMBER\nB\t1\t9999999999999999999999999999\t7\n"
     "DN\t-999999999999999999999999999\t-1\t-1\n-- 2 rows\n"},
    {"NEXTVAL is drawn once per row",
     "CREATE SEQUENCE S;\nSELECT S.NEXTVAL, S.NEXTVAL FROM DUAL;\nSELECT S.NEXTVAL FROM DUAL;",
     "-- ok\nNEXTVAL\tNEXTVAL\n1\t1\n-- 1 row\nNEXTVAL\n2\n-- 1 row\n"},
    {"a bare * then more items", "SELECT *, ID FROM T;", "ORA-00923: FROM keyword not found where expected\n"},
    {"a bare * after other items", "SELECT ID, * FROM T;", "ORA-00936: missing expression\n"},
    {"an unknown qualifier in SET", "UPDATE T SET NOPE.A = 1;", "ORA-00904: \"NOPE\".\"A\": invalid identifier\n"},
    {"ORDER BY a column in an aggregate query", "SELECT MAX(ID) FROM T ORDER BY A;",
     "ORA-00979: not a GROUP BY expression\n"},
    {"an index in a tablespace that does not exist", "CREATE INDEX IX6 ON X(ID) TABLESPACE NOPE;",
     "ORA-00959: tablespace 'NOPE' does not exist\n"},
    {"a name beginning with _", "CREATE TABLE _T(X NUMBER);", "ORA-00911: invalid character\n"},
    {"a default from a sequence that does not exist", "CREATE TABLE D(X NUMBER DEFAULT SEQ.NEXTVAL);",
     "ORA-02289: sequence does not exist\n"},
    {"one column set twice", "UPDATE T SET A = 1, A = 2;", "ORA-00957: duplicate column name\n"},
    {"headings of a qualified column and a quoted alias",
     "SELECT t.B FROM T t;\nSELECT 1 AS \"quoted\" FROM DUAL;", "B\nx\n-- 1 row\nquoted\n1\n-- 1 row\n"},
};

TEST(OracleAnswers, EachStatementGetsOraclesAnswer)
{
    for (const Answer &a : answers) {
        const StandInDb db{smallDump(QString::fromUtf8(schema))};
        EXPECT_EQ(run(db, QString::fromUtf8(a.statements)), QString::fromUtf8(a.oracle)) << a.behaviour;
    }
}

} // namespace
} // namespace dbu::test
