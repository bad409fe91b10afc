// Values are stored and read back as Oracle stores and prints them.
#include "StandInHelpers.h"
#include "emulator/values/Decimal.h"
#include "emulator/values/Value.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

using Rows = std::vector<QStringList>;

TEST(Values, NumbersRoundToTheColumnAndPrintAsPlainDecimals)
{
    const StandInDb db{smallDump(QStringLiteral(
                                      "CREATE TABLE N(K NUMBER(38),P NUMBER(5,2),F FLOAT(48),G FLOAT(30));\n"))};
    auto s = db.connect();
    const struct {
        const char *values;
        const char *stored;
    } cases[] = {
        {"12.5,3.14159,12.5,0.1", "13|3.14|12.5|0.1"},
        {"-12.5,-0.005,-0.25,1234567890123", "-13|-0.01|-0.25|1234567890000"},
        {"2147483646,'2.675',3,1e3", "2147483646|2.68|3|1000"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(exec(*s, QStringLiteral("DELETE FROM N")), "Ok");
        ASSERT_EQ(exec(*s, QStringLiteral("INSERT INTO N(K,P,F,G) VALUES(%1)").arg(QString::fromUtf8(c.values))), "Ok");
        const Rows rows = db.query(QStringLiteral("SELECT K, P, F, G FROM N"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].join(u'|'), QString::fromUtf8(c.stored)) << c.values;
    }
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO N(P) VALUES(1000)")),
              "ORA-01438: value larger than specified precision allowed for this column");
}

// The widest coefficients (forty digits, past two 64-bit limbs) and the ends
// of the range survive arithmetic and print whole; equal results are equal.
TEST(Values, DecimalsKeepFortyDigitsAcrossTheirRange)
{
    using emulator::Decimal;
    const auto d = [](const char *text) {
        const auto v = Decimal::parse(QString::fromLatin1(text));
        EXPECT_TRUE(v.has_value()) << text;
        return v.value_or(Decimal());
    };
    const struct {
        Decimal value;
        const char *text;
    } cases[] = {
        {d("-99999999999999999999999999999999999999.99"), "-99999999999999999999999999999999999999.99"},
        {d("9999999999999999999999999999999999999999"), "9999999999999999999999999999999999999999"},
        {d("99999999999999999999999999999999999999999"), "100000000000000000000000000000000000000000"},
        {d("99999999999999999999999999999999999999.99") + d("0.01"), "100000000000000000000000000000000000000"},
        {d("18446744073709551616") * d("18446744073709551616"), "340282366920938463463374607431768211456"},
        {d("340282366920938463463374607431768211456") - d("1"), "340282366920938463463374607431768211455"},
        {d("1") / d("3") * d("3"), ".9999999999999999999999999999999999999999"},
        {-(d("2") / d("3")), "-.6666666666666666666666666666666666666667"},
        {d("1E-130"), "1E-130"},
        {d("1E-131"), "0"},
        {d("-9.999999999999999999999999999999999999999E125"), "-9.999999999999999999999999999999999999999E+125"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value.toOracleText(), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(d("0.1") + d("0.2"), d("0.3"));
    EXPECT_EQ(d("1") / d("3") * d("3") + d("1E-40"), d("1"));
    EXPECT_EQ(d("-99999999999999999999999999999999999999.99").compare(d("-99999999999999999999999999999999999999.98")), -1);
    EXPECT_EQ(-d("0"), Decimal());
}

TEST(Values, TextsDatesAndRawsKeepTheirForm)
{
    const StandInDb db{smallDump(QStringLiteral(
                                      "CREATE TABLE X(T NVARCHAR2(3),D DATE,R LONG RAW);\n"))};
    auto s = db.connect();
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO X(T,D,R) VALUES('ЁЖЯ',TO_DATE('2024-01-31 12:00:00',"
                                      "'YYYY-MM-DD HH24:MI:SS'),'0a1b')")),
              "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO X(T,D) VALUES('O''K',TO_DATE('2024-02-29','YYYY-MM-DD'))")), "Ok");
    EXPECT_EQ(db.query(QStringLiteral("SELECT T, D, R FROM X ORDER BY D")),
              (Rows{{"ЁЖЯ", "2024-01-31 12:00:00", "0A1B"}, {"O'K", "2024-02-29 00:00:00", ""}}));
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO X(T) VALUES('ЁЖЯЮ')")),
              "ORA-12899: value too large for column \"U\".\"X\".\"T\" (actual: 4, maximum: 3)");
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO X(R) VALUES('XYZ')")), "ORA-01465: invalid hex number");
    // A text becomes a DATE by the session's NLS_DATE_FORMAT, DD-MON-RR.
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO X(D) VALUES('2024-02-29')")),
              "ORA-01861: literal does not match format string");
    EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO X(D) VALUES('31.01.2024')")), "ORA-01843: not a valid month");
    EXPECT_EQ(db.query(QStringLiteral("SELECT T FROM X WHERE D = '29-FEB-24'")), (Rows{{"O'K"}}));
}

TEST(Values, SysdateIsTheMachinesLocalTime)
{
    const StandInDb db{smallDump()};
    auto s = db.connect();
    const QString now = first(*s, QStringLiteral("SELECT SYSDATE FROM DUAL"));
    const auto parsed = emulator::parseDate(now);
    ASSERT_TRUE(parsed.has_value()) << now.toStdString();
    EXPECT_LE(std::llabs(*parsed - emulator::currentLocalDate()), 5);
}

} // namespace
} // namespace dbu::test
