// The functions that count or show a text's bytes and characters, in the
// database's character set for CHAR and VARCHAR2 and in the national one
// for NCHAR and NVARCHAR2. Each case runs through the console on a fresh
// database of the sets named; the comment above it names where its answer
// comes from.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

const char *const al32utf8 = nullptr;  // a dump without CREATE DATABASE
const char *const cl8mswin1251 = "CHARACTER SET CL8MSWIN1251 NATIONAL CHARACTER SET AL16UTF16";

QString databaseOf(const char *sets)
{
    QString dump = sets ? QStringLiteral("CREATE DATABASE %1;\n").arg(QString::fromUtf8(sets)) : QString();
    return dump + QStringLiteral("CREATE USER U IDENTIFIED BY p;\n"
                                 "CREATE TABLE T(V VARCHAR2(10),N NVARCHAR2(10),C CHAR(3),D DATE,X NUMBER);\n"
                                 "INSERT INTO T(V,N,C,D,X) VALUES('Жук',N'Жук','ab',"
                                 "TO_DATE('2024-01-31 12:00:00','YYYY-MM-DD HH24:MI:SS'),-123.45);\n");
}

struct Answer {
    const char *behaviour;
    const char *sets;
    const char *statements;
    const char *oracle;  // what the console prints
};

const Answer answers[] = {
    // SQL Language Reference, LENGTH (LENGTHB bytes, LENGTHC characters);
    // AL32UTF8 takes two bytes for a Cyrillic letter, AL16UTF16 two for each
    {"byte lengths in AL32UTF8", al32utf8, "SELECT LENGTHB(V), LENGTHB(N), LENGTHC(V), LENGTH(N) FROM T;",
     "LENGTHB(V)\tLENGTHB(N)\tLENGTHC(V)\tLENGTH(N)\n6\t6\t3\t3\n-- 1 row\n"},
    // the same; CL8MSWIN1251 takes one byte a letter
    {"byte lengths in CL8MSWIN1251", cl8mswin1251, "SELECT LENGTHB(V), LENGTHB(N), LENGTHB('Жук') FROM T;",
     "LENGTHB(V)\tLENGTHB(N)\tLENGTHB('Жук')\n3\t6\t3\n-- 1 row\n"},
    // SQL Language Reference, VSIZE: the bytes of the internal representation
    {"VSIZE of each type", cl8mswin1251, "SELECT VSIZE(V), VSIZE(N), VSIZE(X), VSIZE(D), VSIZE(NULL) FROM T;",
     "VSIZE(V)\tVSIZE(N)\tVSIZE(X)\tVSIZE(D)\tVSIZE(NULL)\n3\t6\t5\t7\t\n-- 1 row\n"},
    // SQL Language Reference, DUMP (its examples: DUMP('abc', 1016), DUMP of
    // a NUMBER); Typ=1 VARCHAR2, 96 CHAR and a text literal, 2 NUMBER, 12 DATE
    {"DUMP of each type", cl8mswin1251, "SELECT DUMP(V), DUMP(N), DUMP(C), DUMP('abc'), DUMP(X), DUMP(D) FROM T;",
     "DUMP(V)\tDUMP(N)\tDUMP(C)\tDUMP('abc')\tDUMP(X)\tDUMP(D)\n"
     "Typ=1 Len=3: 198,243,234\tTyp=1 Len=6: 4,22,4,67,4,58\tTyp=96 Len=3: 97,98,32\tTyp=96 Len=3: 97,98,99\t"
     "Typ=2 Len=5: 61,100,78,56,102\tTyp=12 Len=7: 120,124,1,31,13,1,1\n-- 1 row\n"},
    // SQL Language Reference, DUMP: format 1016, a start and a length; NULL is 'NULL'
    {"DUMP's formats", al32utf8,
     "SELECT DUMP('abc', 1016), DUMP(V, 16, 3, 2), DUMP(NULL), DUMP(123), DUMP(0) FROM T;",
     "DUMP('abc',1016)\tDUMP(V,16,3,2)\tDUMP(NULL)\tDUMP(123)\tDUMP(0)\n"
     "Typ=96 Len=3 CharacterSet=AL32UTF8: 61,62,63\tTyp=1 Len=6: d1,83\tNULL\tTyp=2 Len=3: 194,2,24\t"
     "Typ=2 Len=1: 128\n-- 1 row\n"},
    // SQL Language Reference, SUBSTR (SUBSTRB) and INSTR (INSTRB): positions
    // in bytes; the documentation does not say what stands for a cut character
    {"SUBSTRB and INSTRB", al32utf8,
     "SELECT SUBSTRB(V, 3, 2), SUBSTRB(V, 2, 3), INSTRB(V, 'у'), INSTRB(N, 'у'), INSTRB(V, 'x') FROM T;",
     "SUBSTRB(V,3,2)\tSUBSTRB(V,2,3)\tINSTRB(V,'у')\tINSTRB(N,'у')\tINSTRB(V,'x')\nу\t у\t3\t3\t0\n-- 1 row\n"},
    // SQL Language Reference, CHR and ASCII: the code in the database's set
    {"CHR and ASCII in AL32UTF8", al32utf8, "SELECT CHR(53398), ASCII(V), ASCII('a'), CHR(97) FROM T;",
     "CHR(53398)\tASCII(V)\tASCII('a')\tCHR(97)\nЖ\t53398\t97\ta\n-- 1 row\n"},
    {"CHR and ASCII in CL8MSWIN1251", cl8mswin1251, "SELECT CHR(198), ASCII(V) FROM T;",
     "CHR(198)\tASCII(V)\nЖ\t198\n-- 1 row\n"},
    // SQL Language Reference, UNISTR and TO_NCHAR: national texts; error ORA-30186
    {"UNISTR and TO_NCHAR are national", cl8mswin1251,
     "SELECT UNISTR('\\0416\\0443\\043a \\\\'), LENGTHB(UNISTR('\\0416')), LENGTHB(TO_NCHAR('ab')) FROM DUAL;\n"
     "SELECT UNISTR('\\04') FROM DUAL;",
     "UNISTR('\\0416\\0443\\043a \\\\')\tLENGTHB(UNISTR('\\0416'))\tLENGTHB(TO_NCHAR('ab'))\nЖук \\\t2\t4\n-- 1 row\n"
     "ORA-30186: '\\' must be followed by four hexadecimal characters or another '\\'\n"},
    // SQL Language Reference, CONVERT; error ORA-01482
    {"CONVERT to a set without the characters", al32utf8,
     "SELECT CONVERT('Жук€', 'CL8MSWIN1251'), CONVERT('é', 'US7ASCII') FROM DUAL;\n"
     "SELECT CONVERT('a', 'NO_SUCH_SET') FROM DUAL;",
     "CONVERT('Жук€','CL8MSWIN1251')\tCONVERT('é','US7ASCII')\nЖук€\t?\n-- 1 row\nORA-01482: unsupported character set\n"},
    // SQL Language Reference, CHECK constraints: a condition of built-ins is enforced
    {"a CHECK of LENGTHB in CL8MSWIN1251", cl8mswin1251,
     "CREATE TABLE K(S VARCHAR2(10 CHAR), CONSTRAINT CK_K CHECK (LENGTHB(S) <= 4));\n"
     "INSERT INTO K(S) VALUES('Жука');\nINSERT INTO K(S) VALUES('Жучок');",
     "-- ok\n-- 1 row\nORA-02290: check constraint (U.CK_K) violated\n"},
    {"the same CHECK in AL32UTF8", al32utf8,
     "CREATE TABLE K(S VARCHAR2(10 CHAR), CONSTRAINT CK_K CHECK (LENGTHB(S) <= 4));\n"
     "INSERT INTO K(S) VALUES('Жу');\nINSERT INTO K(S) VALUES('Жук');",
     "-- ok\n-- 1 row\nORA-02290: check constraint (U.CK_K) violated\n"},
};

TEST(TextFunctions, EachStatementGetsOraclesAnswer)
{
    for (const Answer &a : answers) {
        const StandInDb db{databaseOf(a.sets)};
        EXPECT_EQ(run(db, QString::fromUtf8(a.statements)), QString::fromUtf8(a.oracle)) << a.behaviour;
    }
}

// SQL Language Reference, ALTER SESSION (NLS_LENGTH_SEMANTICS) and Database
// Reference, NLS_SESSION_PARAMETERS: a VARCHAR2 or CHAR declared without BYTE
// or CHAR counts as the session says; NCHAR and NVARCHAR2 always count
// characters; error ORA-12705 for a value the parameter does not take.
TEST(TextFunctions, TheSessionsLengthSemanticsDecideAnUnqualifiedLength)
{
    const StandInDb db{databaseOf(cl8mswin1251)};
    EXPECT_EQ(run(db, QStringLiteral(
                          "ALTER SESSION SET NLS_LENGTH_SEMANTICS = CHAR;\n"
                          "CREATE TABLE A(V VARCHAR2(10),B VARCHAR2(10 BYTE),C CHAR(2),N NVARCHAR2(5));\n"
                          "SELECT VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER = 'NLS_LENGTH_SEMANTICS';\n"
                          "ALTER SESSION SET NLS_LENGTH_SEMANTICS = 'BYTE';\nCREATE TABLE B(V VARCHAR2(10));\n"
                          "ALTER SESSION SET NLS_LENGTH_SEMANTICS = WORD;\n"
                          "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD';\n"
                          "SELECT PARAMETER, VALUE FROM NLS_SESSION_PARAMETERS WHERE PARAMETER IN "
                          "('NLS_LENGTH_SEMANTICS','NLS_DATE_FORMAT','NLS_LANGUAGE') ORDER BY PARAMETER;")),
              QStringLiteral("-- ok\n-- ok\nVALUE\nCHAR\n-- 1 row\n-- ok\n-- ok\n"
                             "ORA-12705: Cannot access NLS data files or invalid environment specified\n-- ok\n"
                             "PARAMETER\tVALUE\nNLS_DATE_FORMAT\tYYYY-MM-DD\nNLS_LANGUAGE\tAMERICAN\n"
                             "NLS_LENGTH_SEMANTICS\tBYTE\n-- 3 rows\n"));
    // The columns keep what they were given, in the dump too; the next
    // session starts with BYTE.
    EXPECT_EQ(run(db, QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, CHAR_USED FROM USER_TAB_COLUMNS "
                                     "WHERE TABLE_NAME IN ('A','B') ORDER BY TABLE_NAME, COLUMN_NAME;\n"
                                     "SELECT COUNT(*) FROM NLS_SESSION_PARAMETERS WHERE VALUE = 'CHAR';")),
              QStringLiteral("TABLE_NAME\tCOLUMN_NAME\tCHAR_USED\nA\tB\tB\nA\tC\tC\nA\tN\tC\nA\tV\tC\nB\tV\tB\n"
                             "-- 5 rows\nCOUNT(*)\n0\n-- 1 row\n"));
    EXPECT_TRUE(db.dumpText().contains(QStringLiteral("CREATE TABLE A(V VARCHAR2(10 CHAR),B VARCHAR2(10),C CHAR(2 CHAR),")));
}

} // namespace
} // namespace dbu::test
