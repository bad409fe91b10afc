// Sequences as Oracle documents them: the rules of CREATE and ALTER
// SEQUENCE, their errors, and numbers over the whole 28-digit range. Each
// case runs through the console on a fresh copy of a small schema; the
// comment above it names where its answer comes from.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

struct Answer {
    const char *behaviour;
    const char *statements;
    const char *oracle;  // what the console prints
};

const Answer answers[] = {
    // SQL Language Reference, CREATE SEQUENCE (CYCLE); error ORA-04015
    {"an ascending cycle needs a MAXVALUE", "CREATE SEQUENCE S CYCLE;",
     "ORA-04015: ascending sequences that CYCLE must specify MAXVALUE\n"},
    // SQL Language Reference, CREATE SEQUENCE (CYCLE); error ORA-04014
    {"a descending cycle needs a MINVALUE", "CREATE SEQUENCE S INCREMENT BY -1 CYCLE;",
     "ORA-04014: descending sequences that CYCLE must specify MINVALUE\n"},
    // error ORA-04001
    {"a fraction is not a sequence parameter",
     "CREATE SEQUENCE S START WITH 1.5;\nCREATE SEQUENCE S INCREMENT BY 0.5;\nCREATE SEQUENCE S CACHE 2.5;",
     "ORA-04001: sequence parameter START WITH must be an integer\n"
     "ORA-04001: sequence parameter INCREMENT must be an integer\n"
     "ORA-04001: sequence parameter CACHE must be an integer\n"},
    // SQL Language Reference, CREATE SEQUENCE: 28 or fewer digits for positive
    // values, 27 or fewer for negative ones; error ORA-04003
    {"a parameter past 28 digits, or 27 below zero",
     "CREATE SEQUENCE S MAXVALUE 10000000000000000000000000000;\n"
     "CREATE SEQUENCE S INCREMENT BY -1 MINVALUE -9999999999999999999999999999;\n"
     "CREATE SEQUENCE S START WITH 99999999999999999999999999999;",
     "ORA-04003: sequence parameter MAXVALUE exceeds maximum size allowed (28 digits)\n"
     "ORA-04003: sequence parameter MINVALUE exceeds maximum size allowed (27 digits)\n"
     "ORA-04003: sequence parameter START WITH exceeds maximum size allowed (28 digits)\n"},
    // SQL Language Reference, CREATE SEQUENCE (NOMINVALUE, NOMAXVALUE):
    // -(10^27 - 1) and -1 for a descending one, 1 and 10^28 - 1 for an ascending one
    {"the default bounds of each direction",
     "CREATE SEQUENCE DN INCREMENT BY -1;\nCREATE SEQUENCE UP;\n"
     "SELECT SEQUENCE_NAME, MIN_VALUE, MAX_VALUE, LAST_NUMBER FROM USER_SEQUENCES ORDER BY SEQUENCE_NAME;",
     "-- ok\n-- ok\nSEQUENCE_NAME\tMIN_VALUE\tMAX_VALUE\tLAST_NUMBER\n"
     "DN\t-999999999999999999999999999\t-1\t-1\nUP\t1\t9999999999999999999999999999\t1\n-- 2 rows\n"},
    // SQL Language Reference, CREATE SEQUENCE: the range is 28 digits, past
    // 64 bits; error ORA-08004 once the end is reached, and again after
    {"numbers past 64 bits, to the last one the range holds",
     "CREATE SEQUENCE BIG START WITH 9223372036854775807 NOCACHE;\n"
     "SELECT BIG.NEXTVAL FROM DUAL;\nSELECT BIG.NEXTVAL FROM DUAL;\n"
     "CREATE SEQUENCE TOP START WITH 9999999999999999999999999998 NOCACHE;\n"
     "SELECT TOP.NEXTVAL FROM DUAL;\nSELECT TOP.NEXTVAL FROM DUAL;\nSELECT TOP.NEXTVAL FROM DUAL;\n"
     "SELECT TOP.NEXTVAL FROM DUAL;\nSELECT TOP.CURRVAL FROM DUAL;",
     "-- ok\nNEXTVAL\n9223372036854775807\n-- 1 row\nNEXTVAL\n9223372036854775808\n-- 1 row\n"
     "-- ok\nNEXTVAL\n9999999999999999999999999998\n-- 1 row\nNEXTVAL\n9999999999999999999999999999\n-- 1 row\n"
     "ORA-08004: sequence TOP.NEXTVAL exceeds MAXVALUE and cannot be instantiated\n"
     "ORA-08004: sequence TOP.NEXTVAL exceeds MAXVALUE and cannot be instantiated\n"
     "CURRVAL\n9999999999999999999999999999\n-- 1 row\n"},
    // SQL Language Reference, CREATE SEQUENCE: a descending one ends at its MINVALUE
    {"a descending sequence at the bottom of the range",
     "CREATE SEQUENCE D INCREMENT BY -1 START WITH -999999999999999999999999998 NOCACHE;\n"
     "SELECT D.NEXTVAL FROM DUAL;\nSELECT D.NEXTVAL FROM DUAL;\nSELECT D.NEXTVAL FROM DUAL;",
     "-- ok\nNEXTVAL\n-999999999999999999999999998\n-- 1 row\nNEXTVAL\n-999999999999999999999999999\n-- 1 row\n"
     "ORA-08004: sequence D.NEXTVAL goes below MINVALUE and cannot be instantiated\n"},
    // SQL Language Reference, ALTER SEQUENCE: affects only future numbers;
    // a changed INCREMENT BY before the first NEXTVAL skips numbers
    {"a new step counts from the number last given",
     "CREATE SEQUENCE S;\nCREATE SEQUENCE F;\nSELECT S.NEXTVAL FROM DUAL;\n"
     "ALTER SEQUENCE S INCREMENT BY 10;\nALTER SEQUENCE F INCREMENT BY 5;\n"
     "SELECT S.NEXTVAL, F.NEXTVAL FROM DUAL;\nSELECT S.NEXTVAL, F.NEXTVAL FROM DUAL;",
     "-- ok\n-- ok\nNEXTVAL\n1\n-- 1 row\n-- ok\n-- ok\nNEXTVAL\tNEXTVAL\n11\t5\n-- 1 row\n"
     "NEXTVAL\tNEXTVAL\n21\t10\n-- 1 row\n"},
    // SQL Language Reference, ALTER SEQUENCE: a new MAXVALUE cannot be below
    // the current number; errors ORA-04009 and ORA-04007
    {"bounds that would leave out the current number",
     "CREATE SEQUENCE S START WITH 10;\nSELECT S.NEXTVAL FROM DUAL;\nALTER SEQUENCE S MAXVALUE 9;\n"
     "ALTER SEQUENCE S MINVALUE 12;\nALTER SEQUENCE S MAXVALUE 10;\nSELECT S.NEXTVAL FROM DUAL;\n"
     "ALTER SEQUENCE S MINVALUE 1 MAXVALUE 20;\nSELECT S.NEXTVAL FROM DUAL;",
     "-- ok\nNEXTVAL\n10\n-- 1 row\nORA-04009: MAXVALUE cannot be made to be less than the current value\n"
     "ORA-04007: MINVALUE cannot be made to exceed the current value\n-- ok\n"
     "ORA-08004: sequence S.NEXTVAL exceeds MAXVALUE and cannot be instantiated\n-- ok\nNEXTVAL\n11\n-- 1 row\n"},
    // SQL Language Reference 18c and later, ALTER SEQUENCE (RESTART); error ORA-02283
    {"START WITH only with RESTART",
     "CREATE SEQUENCE S;\nSELECT S.NEXTVAL FROM DUAL;\nALTER SEQUENCE S START WITH 5;\n"
     "ALTER SEQUENCE S RESTART START WITH 50;\nSELECT S.NEXTVAL FROM DUAL;\nALTER SEQUENCE S RESTART;\n"
     "SELECT S.NEXTVAL FROM DUAL;\nALTER SEQUENCE S RESTART START WITH 0;",
     "-- ok\nNEXTVAL\n1\n-- 1 row\nORA-02283: cannot alter starting sequence number\n-- ok\nNEXTVAL\n50\n-- 1 row\n"
     "-- ok\nNEXTVAL\n1\n-- 1 row\nORA-04006: START WITH cannot be less than MINVALUE\n"},
    // SQL Language Reference, ALTER SEQUENCE: CYCLE and CACHE may be altered;
    // errors ORA-04015, ORA-04013, ORA-02289, ORA-02286
    {"CYCLE, CACHE and ORDER altered, with the rules of CREATE",
     "CREATE SEQUENCE S MAXVALUE 3;\nALTER SEQUENCE S NOMAXVALUE CYCLE;\nALTER SEQUENCE S CYCLE CACHE 5;\n"
     "ALTER SEQUENCE S CYCLE NOCACHE ORDER;\nSELECT S.NEXTVAL FROM DUAL;\nSELECT S.NEXTVAL FROM DUAL;\n"
     "SELECT S.NEXTVAL FROM DUAL;\nSELECT S.NEXTVAL FROM DUAL;\n"
     "SELECT CYCLE_FLAG, ORDER_FLAG, CACHE_SIZE FROM USER_SEQUENCES;\nALTER SEQUENCE NOPE CACHE 5;\n"
     "ALTER SEQUENCE S;",
     "-- ok\nORA-04015: ascending sequences that CYCLE must specify MAXVALUE\n"
     "ORA-04013: number to CACHE must be less than one cycle\n-- ok\nNEXTVAL\n1\n-- 1 row\nNEXTVAL\n2\n-- 1 row\n"
     "NEXTVAL\n3\n-- 1 row\nNEXTVAL\n1\n-- 1 row\nCYCLE_FLAG\tORDER_FLAG\tCACHE_SIZE\nY\tY\t0\n-- 1 row\n"
     "ORA-02289: sequence does not exist\nORA-02286: no options specified for ALTER SEQUENCE\n"},
    // SQL Language Reference, ALTER SEQUENCE: the rules of CREATE hold for
    // the result; errors ORA-04004, ORA-04005, ORA-04002
    {"an altered sequence keeps the rules among its settings",
     "CREATE SEQUENCE S MAXVALUE 10;\nALTER SEQUENCE S MINVALUE 10;\nALTER SEQUENCE S INCREMENT BY 9;\n"
     "ALTER SEQUENCE S INCREMENT BY 0;",
     "-- ok\nORA-04004: MINVALUE must be less than MAXVALUE\n"
     "ORA-04005: INCREMENT must be less than MAXVALUE minus MINVALUE\n"
     "ORA-04002: INCREMENT must be a non-zero integer\n"},
};

TEST(Sequences, EachStatementGetsOraclesAnswer)
{
    for (const Answer &a : answers) {
        const StandInDb db{smallDump()};
        EXPECT_EQ(run(db, QString::fromUtf8(a.statements)), QString::fromUtf8(a.oracle)) << a.behaviour;
    }
}

} // namespace
} // namespace dbu::test
