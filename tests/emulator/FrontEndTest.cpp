// The SQL front end: tokens classified once into codes, and binary
// operators grouped by their priorities.
#include "StandInHelpers.h"
#include "emulator/sql/Lexer.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

using emulator::Token;
namespace tk = emulator::tk;

struct Expected {
    Token::Kind kind;
    tk::Code code;
    const char *text;
};

TEST(FrontEnd, TokensCarryTheCodeOfTheirSymbolOrKeyword)
{
    const struct {
        const char *sql;
        std::vector<Expected> tokens;  // End left out
    } cases[] = {
        // A keyword in any letter case; quoted, the same word is a name.
        {R"(select Select "select" "SELECT" selects)",
         {{Token::Word, tk::Select, "SELECT"}, {Token::Word, tk::Select, "SELECT"},
          {Token::QuotedName, tk::None, "select"}, {Token::QuotedName, tk::None, "SELECT"},
          {Token::Word, tk::None, "SELECTS"}}},
        // Two characters before one; both spellings of "not equal" are one.
        {"a<>b!=c<=d>=e||f:=x<h",
         {{Token::Word, tk::None, "A"}, {Token::Symbol, tk::NotEqualSign, ""}, {Token::Word, tk::None, "B"},
          {Token::Symbol, tk::NotEqualSign, ""}, {Token::Word, tk::None, "C"}, {Token::Symbol, tk::LessOrEqual, ""},
          {Token::Word, tk::None, "D"}, {Token::Symbol, tk::GreaterOrEqual, ""}, {Token::Word, tk::None, "E"},
          {Token::Symbol, tk::Concat, ""}, {Token::Word, tk::None, "F"}, {Token::Symbol, tk::Assign, ""},
          {Token::Word, tk::None, "X"}, {Token::Symbol, tk::LessThan, ""}, {Token::Word, tk::None, "H"}}},
        // Non-reserved keywords and names of functions keep their text.
        {"count(*) s.nextval to_date",
         {{Token::Word, tk::Count, "COUNT"}, {Token::Symbol, tk::LeftParen, ""}, {Token::Symbol, tk::Asterisk, ""},
          {Token::Symbol, tk::RightParen, ""}, {Token::Word, tk::None, "S"}, {Token::Symbol, tk::Period, ""},
          {Token::Word, tk::Nextval, "NEXTVAL"}, {Token::Word, tk::None, "TO_DATE"}}},
        // An exponent needs digits; q'' and N'' quotes are texts.
        {"1.5e3e .5 q'[it's]' N'n' :new",
         {{Token::Number, tk::None, "1.5e3"}, {Token::Word, tk::None, "E"}, {Token::Number, tk::None, ".5"},
          {Token::String, tk::None, "it's"}, {Token::String, tk::None, "n"}, {Token::Parameter, tk::None, "NEW"}}},
    };
    for (const auto &c : cases) {
        const std::vector<Token> tokens = emulator::tokenize(QString::fromUtf8(c.sql));
        ASSERT_EQ(tokens.size(), c.tokens.size() + 1) << c.sql;
        EXPECT_EQ(tokens.back().kind, Token::End);
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            EXPECT_EQ(int(tokens[i].kind), int(c.tokens[i].kind)) << c.sql << " #" << i;
            EXPECT_EQ(int(tokens[i].code), int(c.tokens[i].code)) << c.sql << " #" << i;
            EXPECT_EQ(tokens[i].text, QString::fromUtf8(c.tokens[i].text)) << c.sql << " #" << i;
        }
    }
    // Reserved words are never names unless quoted; other keywords are.
    EXPECT_TRUE(emulator::isReservedWord(QStringLiteral("SELECT")));
    EXPECT_TRUE(emulator::isReservedWord(QStringLiteral("WHENEVER")));
    EXPECT_FALSE(emulator::isReservedWord(QStringLiteral("KEY")));
    EXPECT_FALSE(emulator::isReservedWord(QStringLiteral("TO_DATE")));
}

TEST(FrontEnd, TokensKnowWhereTheyStand)
{
    const QString sql = QStringLiteral("SELECT -- note\n 'a\nb' /* c\n */ x");
    const std::vector<Token> t = emulator::tokenize(sql);
    ASSERT_EQ(t.size(), 4u);
    const struct {
        qsizetype offset, length;
        int line;
    } at[] = {{0, 6, 1}, {16, 5, 2}, {31, 1, 4}, {32, 0, 4}};
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].offset, at[i].offset) << i;
        EXPECT_EQ(t[i].length, at[i].length) << i;
        EXPECT_EQ(t[i].line, at[i].line) << i;
    }
}

TEST(FrontEnd, OperatorsGroupByTheirPriorities)
{
    const StandInDb db{smallDump()};
    auto s = db.connect();
    const struct {
        const char *select;
        const char *result;  // the first field, or the error
    } cases[] = {
        {"SELECT 1 + 2 * 3 - 4 / 2 FROM DUAL", "5"},
        {"SELECT 10 - 3 - 2 FROM DUAL", "5"},   // from the left
        {"SELECT 12 / 2 / 3 FROM DUAL", "2"},
        {"SELECT 2 * 3 || 4 - 1 FROM DUAL", "63"},  // || as + and -
        {"SELECT - 2 * - 3 FROM DUAL", "6"},
        {"SELECT COUNT(*) FROM DUAL WHERE 1 = 0 AND 1 = 0 OR 1 = 1", "1"},  // AND before OR
        {"SELECT COUNT(*) FROM DUAL WHERE 1 = 1 OR 1 = 1 AND 1 = 0", "1"},
        {"SELECT COUNT(*) FROM DUAL WHERE NOT 1 = 0 AND 1 = 0", "0"},       // NOT before AND
        {"SELECT COUNT(*) FROM DUAL WHERE 1 + 1 = 2 * 1", "1"},
        // A comparison takes one value on each side and gives a condition.
        {"SELECT COUNT(*) FROM DUAL WHERE 1 = 1 = 1", "ORA-00933: SQL command not properly ended"},
        {"SELECT COUNT(*) FROM DUAL WHERE 1 IS NULL + 1", "ORA-00933: SQL command not properly ended"},
        {"SELECT COUNT(*) FROM DUAL WHERE 1 = NOT 1", "ORA-00936: missing expression"},
        {"SELECT 1 AND 1 FROM DUAL", "ORA-00923: FROM keyword not found where expected"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(first(*s, QString::fromUtf8(c.select)), QString::fromUtf8(c.result)) << c.select;
}

// A long flat list is one level, however long: the database takes 5,000
// ANDs or + terms. Nesting is bounded, and the error says it is a limit;
// an IN list has the database's own limit of 1,000 (SQL Language
// Reference, Expression Lists; error ORA-01795).
TEST(FrontEnd, FlatListsAreNotNesting)
{
    const StandInDb db{QStringLiteral("CREATE USER U IDENTIFIED BY p;\n")};
    auto s = db.connect();
    const auto joined = [](const QString &part, const QString &by, int n) {
        QStringList parts;
        for (int i = 1; i <= n; ++i)
            parts << part.arg(i);
        return parts.join(by);
    };
    const struct {
        QString select;
        const char *result;  // the first field, or the error
    } cases[] = {
        {QStringLiteral("SELECT COUNT(*) FROM DUAL WHERE ") + joined(QStringLiteral("%1 = %1"), QStringLiteral(" AND "), 5000),
         "1"},
        {QStringLiteral("SELECT COUNT(*) FROM DUAL WHERE ") + joined(QStringLiteral("%1 = 0"), QStringLiteral(" OR "), 5000),
         "0"},
        {QStringLiteral("SELECT ") + joined(QStringLiteral("1"), QStringLiteral(" + "), 5000) +
             QStringLiteral(" FROM DUAL"),
         "5000"},
        {QStringLiteral("SELECT LENGTH(") + joined(QStringLiteral("'x'"), QStringLiteral(" || "), 3000) +
             QStringLiteral(") FROM DUAL"),
         "3000"},
        // Mixed operators of one priority still group from the left.
        {QStringLiteral("SELECT 10 - 1 + 2 - 3 || 0 FROM DUAL"), "80"},
        {QStringLiteral("SELECT COUNT(*) FROM DUAL WHERE 1 IN (") + joined(QStringLiteral("%1"), QStringLiteral(","), 1000) +
             QStringLiteral(")"),
         "1"},
        {QStringLiteral("SELECT COUNT(*) FROM DUAL WHERE 1 IN (") + joined(QStringLiteral("%1"), QStringLiteral(","), 1001) +
             QStringLiteral(")"),
         "ORA-01795: maximum number of expressions in a list is 1000"},
        {QStringLiteral("SELECT %1 1 %2 FROM DUAL").arg(QString(200, u'('), QString(200, u')')), "1"},
        {QStringLiteral("SELECT %1 1 %2 FROM DUAL").arg(QString(201, u'('), QString(201, u')')),
         "ORA-00900: invalid SQL statement: expressions nested more than 200 levels deep (parentheses, NOT, signs, "
         "CASE, calls), the stand-in's nesting limit"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(first(*s, c.select), QString::fromUtf8(c.result)) << c.select.left(80).toStdString();
}

} // namespace
} // namespace dbu::test
