// REGEXP_LIKE and the other REGEXP_ functions with the database's answers:
// the examples of its reference first, then each rule the stand-in maps onto
// Perl-style expressions, NULLs, and the errors.
#include "StandInHelpers.h"
#include "emulator/execution/Evaluator.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

struct Case {
    const char *what;
    const char *expression; // a value, or with `condition` a condition
    const char *answer;     // "" for NULL; for a condition "yes", "no" or "" for unknown
    bool condition = false;
};

const Case cases[] = {
    // The reference's own examples.
    {"a run between commas", "REGEXP_SUBSTR('500 Oracle Parkway, Redwood Shores, CA', ',[^,]+,')", ", Redwood Shores,"},
    {"a repeated group", R"(REGEXP_SUBSTR('http://www.example.com/products', 'http://([[:alnum:]]+\.?){3,4}/?'))",
     "http://www.example.com/"},
    {"first subexpression", "REGEXP_SUBSTR('1234567890', '(123)(4(56)(78))', 1, 1, 'i', 1)", "123"},
    {"fourth subexpression", "REGEXP_SUBSTR('1234567890', '(123)(4(56)(78))', 1, 1, 'i', 4)", "78"},
    {"sixth word", "REGEXP_INSTR('500 Oracle Parkway, Redwood Shores, CA', '[^ ]+', 1, 6)", "37"},
    {"the end of the second match, any case",
     "REGEXP_INSTR('500 Oracle Parkway, Redwood Shores, CA', '[s|r|p][[:alpha:]]{6}', 3, 2, 1, 'i')", "28"},
    {"where a subexpression starts", "REGEXP_INSTR('1234567890', '(123)(4(56)(78))', 1, 1, 0, 'i', 2)", "4"},
    {"where the last one starts", "REGEXP_INSTR('1234567890', '(123)(4(56)(78))', 1, 1, 0, 'i', 4)", "7"},
    {"runs of blanks", "REGEXP_REPLACE('500   Oracle     Parkway,    Redwood  Shores, CA', '( ){2,}', ' ')",
     "500 Oracle Parkway, Redwood Shores, CA"},
    {"back references in the replacement",
     R"(REGEXP_REPLACE('515.123.4567', '([[:digit:]]{3})\.([[:digit:]]{3})\.([[:digit:]]{4})', '(\1) \2-\3'))",
     "(515) 123-4567"},
    {"count from a position", "REGEXP_COUNT('123123123123', '123', 3, 'i')", "3"},
    {"count of a group", "REGEXP_COUNT('123123123123123', '(12)3', 1, 'i')", "5"},
    {"an alternative inside a word", "REGEXP_LIKE('Stephen', '^Ste(v|ph)en$')", "yes", true},
    {"an escaped backslash", R"(REGEXP_SUBSTR('I want this \ but not this', '.*\\'))", R"(I want this \)"},
    {"a backslash before a plain character is dropped", R"(REGEXP_SUBSTR('\test', '\test'))", "test"},
    // What differs from Perl, mapped.
    {"a dot stops at a newline", "REGEXP_LIKE('a\nb', 'a.b')", "no", true},
    {"unless 'n'", "REGEXP_LIKE('a\nb', 'a.b', 'n')", "yes", true},
    {"a caret at the text's start only", "REGEXP_LIKE('a\nb', '^b')", "no", true},
    {"at every line's with 'm'", "REGEXP_LIKE('a\nb', '^b', 'm')", "yes", true},
    {"a dollar at the very end only", "REGEXP_LIKE('a\n', 'a$')", "no", true},
    {"at every line's end with 'm'", "REGEXP_COUNT('a\nb\n', '.$', 1, 'm')", "2"},
    {"a backslash in brackets is itself", R"(REGEXP_LIKE('\', '[\d]'))", "yes", true},
    {"so no digit class there", R"(REGEXP_LIKE('5', '^[\d]$'))", "no", true},
    {"a digit class outside", R"(REGEXP_SUBSTR('ab12c', '\d+'))", "12"},
    {"Cyrillic letters are letters", "REGEXP_LIKE('Жук_1', '^[[:alpha:]]+_\\w$')", "yes", true},
    {"a Cyrillic range", "REGEXP_REPLACE('Счётчик №5', '[а-яё]', '*')", "С****** №5"},
    {"'i' then 'c': the last wins", "REGEXP_LIKE('A', 'a', 'ic')", "no", true},
    {"'c' then 'i'", "REGEXP_LIKE('A', 'a', 'ci')", "yes", true},
    {"'x' drops blanks", "REGEXP_SUBSTR('abc', 'a b c', 1, 1, 'x')", "abc"},
    {"non-greedy", "REGEXP_SUBSTR('<a><b>', '<.+?>')", "<a>"},
    // Alternatives: of the matches at the leftmost start the first
    // alternative that matches wins, as a published SQL*Plus session
    // against the database shows (its first four answers here).
    {"the first alternative that matches, not the longest", "REGEXP_SUBSTR('aaa', 'aa|aaa')", "aa"},
    {"a longer alternative first", "REGEXP_SUBSTR('bbb', 'bbb|bb')", "bbb"},
    {"the leftmost start before the first alternative", "REGEXP_SUBSTR('abc', 'b|a')", "a"},
    {"the second occurrence of alternatives", "REGEXP_SUBSTR('ababcdcdcd', '(ab){2}|(cd)+', 1, 2)", "cdcdcd"},
    {"of three alternatives at one start, the first", "REGEXP_SUBSTR('abcd', 'a|ab|abc')", "a"},
    {"each match replaced by its first alternative", "REGEXP_REPLACE('aaa', '(a|aa)', '<\\1>')", "<a><a><a>"},
    {"counted by the first alternative", "REGEXP_COUNT('aaaaa', 'aa|a')", "3"},
    {"where the second match by alternatives ends", "REGEXP_INSTR('aaaaa', 'aa|a', 1, 2, 1)", "5"},
    {"an equivalence class", "REGEXP_COUNT('aAa', '[[=a=]]')", "2"},
    {"a quantifier with nothing to repeat is a character", "REGEXP_INSTR('a*b', '*b')", "2"},
    {"empty matches between characters", "REGEXP_REPLACE('abc', 'x*', '-')", "-a-b-c-"},
    {"one occurrence replaced", "REGEXP_REPLACE('a.b.c', '\\.', '-', 1, 2)", "a.b-c"},
    {"the whole text replaced by nothing is NULL", "REGEXP_REPLACE('aaa', 'a+')", ""},
    {"no match: position 0", "REGEXP_INSTR('abc', 'x')", "0"},
    {"no match: NULL", "REGEXP_SUBSTR('abc', 'x')", ""},
    // NULL in, NULL out, but for the replacement and the match parameter.
    {"NULL text, unknown", "REGEXP_LIKE(NULL, 'a')", "", true},
    {"NULL text negated, still unknown", "NOT REGEXP_LIKE(NULL, 'a')", "", true},
    {"NULL pattern", "REGEXP_LIKE('a', NULL)", "", true},
    {"NULL text to REGEXP_SUBSTR", "REGEXP_SUBSTR(NULL, 'a')", ""},
    {"NULL occurrence", "REGEXP_INSTR('abc', 'b', 1, NULL)", ""},
    {"NULL text counted", "REGEXP_COUNT(NULL, 'a')", ""},
    {"NULL pattern replaces nothing", "REGEXP_REPLACE('abc', NULL, 'x')", "abc"},
    {"NULL replacement removes", "REGEXP_REPLACE('abc', 'b', NULL)", "ac"},
    {"NULL match parameter is the default", "REGEXP_LIKE('A', 'a', NULL)", "no", true},
    // Errors.
    {"an open parenthesis", "REGEXP_LIKE('a', '(a')", "ORA-12725: unmatched parentheses in regular expression", true},
    {"a closing one", "REGEXP_LIKE('a', 'a)')", "ORA-12725: unmatched parentheses in regular expression", true},
    {"an open bracket", "REGEXP_LIKE('a', '[a')", "ORA-12726: unmatched bracket in regular expression", true},
    {"a reference to no group", R"(REGEXP_LIKE('aa', '\1(a)'))",
     "ORA-12727: invalid back reference in regular expression", true},
    {"a range backwards", "REGEXP_LIKE('a', '[z-a]')", "ORA-12728: invalid range in regular expression", true},
    {"an unknown class", "REGEXP_LIKE('a', '[[:letter:]]')", "ORA-12729: invalid character class in regular expression",
     true},
    {"an interval backwards", "REGEXP_LIKE('a', 'a{3,2}')", "ORA-12732: invalid interval value in regular expression",
     true},
    {"position 0", "REGEXP_SUBSTR('abc', 'b', 0)", "ORA-01428: argument '0' is out of range"},
    {"occurrence 0", "REGEXP_INSTR('abc', 'b', 1, 0)", "ORA-01428: argument '0' is out of range"},
    {"subexpression 10", "REGEXP_SUBSTR('abc', 'b', 1, 1, NULL, 10)", "ORA-01428: argument '10' is out of range"},
    {"an unknown match parameter", "REGEXP_LIKE('a', 'a', 'q')", "ORA-01760: illegal argument for function", true},
};

TEST(RegularExpressions, AnswerAsTheDatabaseDoes)
{
    const StandInDb db{smallDump()};
    auto s = db.connect();
    for (const Case &c : cases) {
        const QString expression = QString::fromUtf8(c.expression);
        const QString query = c.condition ? QStringLiteral("SELECT CASE WHEN %1 THEN 'yes' WHEN NOT (%1) THEN 'no' END "
                                                           "FROM DUAL")
                                                .arg(expression)
                                          : QStringLiteral("SELECT %1 FROM DUAL").arg(expression);
        EXPECT_EQ(first(*s, query), QString::fromUtf8(c.answer)) << c.what << ": " << c.expression;
    }
}

// A check calling REGEXP_LIKE refuses a row it does not match, on insert
// and on update, and one that does not hold for the rows already there
// cannot be added. A NULL value is not refused: the check is unknown.
TEST(RegularExpressions, ACheckOfThemIsEnforced)
{
    const StandInDb db{smallDump(QStringLiteral(
                                      "CREATE TABLE PHONE(ID NUMBER(38),NUM NVARCHAR2(20),"
                                      "CONSTRAINT CK_PHONE_NUM CHECK (REGEXP_LIKE(NUM, '^\\+7[0-9]{10}$')));\n"
                                      "INSERT INTO PHONE(ID,NUM) VALUES(1,'+79001234567');\n"))};
    auto s = db.connect();
    const struct {
        const char *statement;
        const char *answer;
    } steps[] = {
        {"INSERT INTO PHONE(ID,NUM) VALUES(2,'8-900-123-45-67')",
         "ORA-02290: check constraint (U.CK_PHONE_NUM) violated"},
        {"INSERT INTO PHONE(ID,NUM) VALUES(3,'+79007654321')", "Ok"},
        {"INSERT INTO PHONE(ID,NUM) VALUES(4,NULL)", "Ok"},
        {"UPDATE PHONE SET NUM = '+7900' WHERE ID = 1", "ORA-02290: check constraint (U.CK_PHONE_NUM) violated"},
        {"ALTER TABLE PHONE ADD CONSTRAINT CK_PHONE_EIGHT CHECK (REGEXP_LIKE(NUM, '^8'))",
         "ORA-02293: cannot validate (U.CK_PHONE_EIGHT) - check constraint violated"},
    };
    for (const auto &step : steps)
        EXPECT_EQ(exec(*s, QString::fromUtf8(step.statement)), QString::fromUtf8(step.answer)) << step.statement;
    EXPECT_EQ(db.query(QStringLiteral("SELECT ID, NUM FROM PHONE ORDER BY ID")),
              (std::vector<QStringList>{{"1", "+79001234567"}, {"3", "+79007654321"}, {"4", ""}}));
}

// A check from a live schema was accepted there: one whose written pattern
// the stand-in cannot read is kept but not enforced, as one calling a
// function it does not know, rather than refusing every row.
TEST(RegularExpressions, ACheckWithAPatternTheStandInCannotReadIsKeptUnenforced)
{
    const struct {
        const char *condition;
        bool keptUnenforced;
    } conditions[] = {
        {"REGEXP_LIKE(NUM, '^8')", false},          {"REGEXP_COUNT(NUM, '8', 1, 'i') < 3", false},
        {"REGEXP_LIKE(NUM, '[[:letter:]]')", true}, {"REGEXP_LIKE(NUM, '^8', 'q')", true},
        {"REGEXP_INSTR(NUM, '(8') = 0", true},      {"TRANSLATE(NUM, '8', '7') IS NOT NULL", true},
    };
    for (const auto &c : conditions)
        EXPECT_EQ(emulator::checkKeptUnenforced(QString::fromUtf8(c.condition)), c.keptUnenforced) << c.condition;
}

} // namespace
} // namespace dbu::test
