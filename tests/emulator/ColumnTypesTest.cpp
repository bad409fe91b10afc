// The column types of real schemas: as the dictionary reports them, and how
// values are kept in them.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

using Rows = std::vector<QStringList>;

TEST(ColumnTypes, DictionaryDescribesEachTypeAsOracleDoes)
{
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE T(C CHAR,C5 CHAR(5 CHAR),NC NCHAR(3),V VARCHAR(10),VC VARCHAR2(10 CHAR),I INTEGER,"
        "NS NUMBER(*,0),NEG NUMBER(5,-2),D DECIMAL(10,2),DD DECIMAL,S SMALLINT,F FLOAT(20),TS TIMESTAMP,"
        "TS3 TIMESTAMP(3),CL CLOB,NCL NCLOB,B BLOB,R RAW(8),L LONG);\n"))};
    EXPECT_EQ(db.query(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, "
                                      "CHAR_LENGTH, CHAR_USED FROM USER_TAB_COLUMNS")),
              (Rows{{"C", "CHAR", "1", "", "", "1", "B"},
                    {"C5", "CHAR", "20", "", "", "5", "C"},
                    {"NC", "NCHAR", "6", "", "", "3", "C"},
                    {"V", "VARCHAR2", "10", "", "", "10", "B"},
                    {"VC", "VARCHAR2", "40", "", "", "10", "C"},
                    {"I", "NUMBER", "22", "", "0", "0", ""},
                    {"NS", "NUMBER", "22", "", "0", "0", ""},
                    {"NEG", "NUMBER", "22", "5", "-2", "0", ""},
                    {"D", "NUMBER", "22", "10", "2", "0", ""},
                    {"DD", "NUMBER", "22", "", "0", "0", ""},
                    {"S", "NUMBER", "22", "", "0", "0", ""},
                    {"F", "FLOAT", "22", "20", "", "0", ""},
                    {"TS", "TIMESTAMP(6)", "11", "", "6", "0", ""},
                    {"TS3", "TIMESTAMP(3)", "11", "", "3", "0", ""},
                    {"CL", "CLOB", "4000", "", "", "0", ""},
                    {"NCL", "NCLOB", "4000", "", "", "0", ""},
                    {"B", "BLOB", "4000", "", "", "0", ""},
                    {"R", "RAW", "8", "", "", "0", ""},
                    {"L", "LONG", "0", "", "", "0", ""}}));
}

TEST(ColumnTypes, ValuesAreKeptAsOracleKeepsThem)
{
    const StandInDb db{smallDump(QStringLiteral(
                                      "CREATE TABLE T(C CHAR(4),VC VARCHAR2(3 CHAR),VB VARCHAR2(3),NEG NUMBER(5,-2),"
                                      "I INTEGER,R RAW(2),L LONG);\n"))};
    auto s = db.connect();
    const struct {
        const char *statement;
        const char *answer;
    } cases[] = {
        {"INSERT INTO T(C,VC,NEG,I,R,L) VALUES('ab','ЖЖЖ',12345,2.5,'0a0b','x')", "Ok"},
        {"INSERT INTO T(VB) VALUES('ЖЖ')", "ORA-12899: value too large for column \"U\".\"T\".\"VB\" (actual: 4, maximum: 3)"},
        {"INSERT INTO T(C) VALUES('abcde')", "ORA-12899: value too large for column \"U\".\"T\".\"C\" (actual: 5, maximum: 4)"},
        {"INSERT INTO T(R) VALUES('010203')", "ORA-12899: value too large for column \"U\".\"T\".\"R\" (actual: 3, maximum: 2)"},
        {"INSERT INTO T(NEG) VALUES(12345678)", "ORA-01438: value larger than specified precision allowed for this column"},
        {"CREATE TABLE T2(A LONG, B LONG RAW)", "ORA-01754: a table may contain only one column of type LONG"},
        {"CREATE TABLE T3(A NUMBER(5,-85))", "ORA-01728: numeric scale specifier is out of range (-84 to 127)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exec(*s, QString::fromUtf8(c.statement)), QString::fromUtf8(c.answer)) << c.statement;
    EXPECT_EQ(db.query(QStringLiteral("SELECT C, VC, NEG, I, R, L FROM T")),
              (Rows{{"ab  ", "ЖЖЖ", "12300", "3", "0A0B", "x"}}));
}

} // namespace
} // namespace dbu::test
