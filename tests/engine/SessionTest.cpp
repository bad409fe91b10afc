#include "engine/DbError.h"
#include "engine/Query.h"
#include "support/ScriptedSession.h"

#include <gtest/gtest.h>

#include <functional>

using namespace dbu;
using dbu::test::ScriptedSession;

namespace {

const QString trigger = QStringLiteral(
    "CREATE OR REPLACE TRIGGER TRIGGER_UNIT_ATTENTION BEFORE INSERT ON UNIT_ATTENTION FOR EACH ROW BEGIN SELECT "
    "SEQ_UNIT_ATTENTION.NEXTVAL INTO :NEW.ATTENTION_ID FROM DUAL; END;");

} // namespace

TEST(ParameterMarkers, FoundOutsideQuotesOnly)
{
    struct Case {
        const char *text;
        QStringList markers;
    };
    const Case cases[] = {
        {"SELECT 1 FROM DUAL", {}},
        {"INSERT INTO t VALUES(:a, :b_2)", {"a", "b_2"}},
        {"UPDATE t SET s = 'at 10:30' WHERE x = ':y'", {}},
        {"UPDATE t SET s = 'it''s :not' WHERE x = :yes", {"yes"}},
        {"SELECT \":quoted\" FROM t", {}},
        {"SELECT a FROM t WHERE b = :1", {}},
        {"x := 5", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parameterMarkers(QString::fromUtf8(c.text)), c.markers) << c.text;
    EXPECT_EQ(parameterMarkers(trigger), QStringList{"NEW"});
}

TEST(ParameterChecking, MarkerFailsWhileOnAndReachesBackendUnchangedWhileOff)
{
    ScriptedSession s;
    s.setText(trigger);
    EXPECT_THROW(s.execute(), DbError);
    EXPECT_THROW(s.open(), DbError);
    EXPECT_TRUE(s.calls().isEmpty()) << "nothing may reach the backend";

    s.setParamCheck(false);
    s.setText(trigger);
    s.setParamCheck(true);
    s.execute(); // the state when the text was set decides
    EXPECT_EQ(s.calls(), QStringList{QStringLiteral("exec ") + trigger});
}

TEST(ParameterChecking, ColonInsideLiteralIsNoParameter)
{
    ScriptedSession s;
    s.setText("UPDATE t SET note = 'a:b'");
    s.execute();
    EXPECT_EQ(s.statements(), QStringList{"exec UPDATE t SET note = 'a:b'"});
}

TEST(SessionReads, NullAndNoRowReadAsZeroOrEmpty)
{
    ScriptedSession s;
    s.onOpen("SELECT a, b FROM t", {{"A", "B"}, {{QVariant(), QVariant()}}});
    s.setText("SELECT a, b FROM t");
    s.open();
    EXPECT_FALSE(s.eof());
    EXPECT_EQ(s.firstInt(), 0);
    EXPECT_EQ(s.textByName("b"), QString());
    EXPECT_EQ(s.intByName("B"), 0);

    s.setText("SELECT a FROM empty");
    s.open();
    EXPECT_TRUE(s.eof());
    EXPECT_EQ(s.rowCount(), 0);
    EXPECT_EQ(s.firstInt(), 0);
    EXPECT_EQ(s.textByName("whatever"), QString());
}

TEST(SessionReads, NamesMatchWithoutRegardToCaseAndNumbersConvert)
{
    ScriptedSession s;
    s.onOpen("SELECT * FROM USER_TAB_COLUMNS", {{"TABLE_NAME", "DATA_TYPE", "CHAR_LENGTH"}, {{"T", "FLOAT", "100"}}});
    s.setText("SELECT * FROM USER_TAB_COLUMNS");
    s.open();
    EXPECT_EQ(s.textByName("data_type"), "FLOAT");
    EXPECT_EQ(s.intByName("char_length"), 100);
    EXPECT_THROW(s.intByName("table_name"), DbError) << "a text is no integer";
    EXPECT_THROW(s.textByName("no_such_column"), DbError);
}

TEST(SessionState, SetTextClosesTheOpenResultAndKeepsTheText)
{
    ScriptedSession s;
    s.setText("SELECT 1 FROM DUAL");
    s.open();
    EXPECT_TRUE(s.isOpen());
    s.setText("UPDATE t SET a = 1");
    EXPECT_FALSE(s.isOpen());
    s.execute();
    EXPECT_EQ(s.text(), "UPDATE t SET a = 1");
    s.close();
    s.close(); // harmless without a result
    EXPECT_EQ(s.calls(), (QStringList{"open SELECT 1 FROM DUAL", "close", "exec UPDATE t SET a = 1"}));
}

// Every way of asking for a value leaves no result open, whether the read
// returns, fails on the value, or the caller's code throws on a row.
TEST(Queries, EveryPathClosesTheResult)
{
    const QString query = "SELECT * FROM USER_TAB_COLUMNS";
    const struct {
        const char *what;
        std::function<QString(Session &)> ask;
        QString answer; // "throws" when it must fail
    } cases[] = {
        {"queryInt, first column", [&](Session &s) { return QString::number(queryInt(s, query)); }, "throws"},
        {"queryInt by name", [&](Session &s) { return QString::number(queryInt(s, query, "char_length")); }, "100"},
        {"queryInt by name, a text", [&](Session &s) { return QString::number(queryInt(s, query, "data_type")); },
         "throws"},
        {"queryInt, no row", [](Session &s) { return QString::number(queryInt(s, "SELECT a FROM empty")); }, "0"},
        {"queryText, first column", [&](Session &s) { return queryText(s, query); }, "T"},
        {"queryText by name", [&](Session &s) { return queryText(s, query, "DATA_TYPE"); }, "FLOAT"},
        {"queryText, no such column", [&](Session &s) { return queryText(s, query, "nothing"); }, "throws"},
        {"queryText, the open fails", [](Session &s) { return queryText(s, "SELECT bad FROM t"); }, "throws"},
        {"queryOpens", [&](Session &s) { queryOpens(s, query); return QString("opened"); }, "opened"},
        {"queryOpens, the open fails", [](Session &s) { queryOpens(s, "SELECT bad FROM t"); return QString(); },
         "throws"},
        {"forEachRow, every row",
         [&](Session &s) {
             QString seen;
             forEachRow(s, query, [&] { seen += s.firstText(); });
             return seen;
         },
         "TU"},
        {"forEachRow, the row's code throws",
         [&](Session &s) {
             forEachRow(s, query, [] { throw DbError("stopped"); });
             return QString();
         },
         "throws"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSession s;
        s.onOpen(query, {{"TABLE_NAME", "DATA_TYPE", "CHAR_LENGTH"}, {{"T", "FLOAT", "100"}, {"U", "DATE", "7"}}});
        s.fail("SELECT bad FROM t", "ORA-00904: \"BAD\": invalid identifier");
        if (c.answer == "throws")
            EXPECT_THROW(c.ask(s), DbError);
        else
            EXPECT_EQ(c.ask(s), c.answer);
        EXPECT_FALSE(s.isOpen());
    }
}
