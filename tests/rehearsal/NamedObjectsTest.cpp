// The names a statement mentions, as the plan marks uncertain steps by them.
#include "rehearsal/NamedObjects.h"

#include <gtest/gtest.h>

#include <QList>

namespace dbu::rehearsal {
namespace {

TEST(NamedObjects, NamesAreFoundAsTheDatabaseReadsTheStatement)
{
    const QSet<QString> known{"UNIT", "Mixed", "O'BRIEN", "SEQUENCE", "NEW", "TYPE_TASK"};
    const struct {
        const char *name;
        const char *statement;
        QList<QString> found;
    } cases[] = {
        {"a word in any case", "alter table unit add (x number(38))", {"UNIT"}},
        {"a quoted name, exact", "SELECT * FROM \"Mixed\", \"mixed\", \"UNIT\"", {"Mixed", "UNIT"}},
        {"a literal of a dictionary probe", "SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'type_task'",
         {"TYPE_TASK"}},
        {"a literal's doubled quote undone", "SELECT 1 FROM DUAL WHERE 'o''brien' = X", {"O'BRIEN"}},
        {"a name that is a keyword", "DROP SEQUENCE SEQUENCE", {"SEQUENCE"}},
        {"a trigger's parameter", "BEGIN SELECT S.NEXTVAL INTO :new.ID FROM DUAL; END;", {"NEW"}},
        {"a part of a longer name is none", "SELECT UNIT_ID FROM UNITS WHERE X = 'UNIT 1'", {}},
        {"a stray character passed over", "SELECT @ FROM UNIT", {"UNIT"}},
        {"an unclosed quote ends the text", "SELECT X FROM UNIT WHERE Y = 'TYPE_TASK", {"UNIT"}},
        {"an unclosed alternative quote ends the text", "SELECT UNIT FROM DUAL WHERE q'[TYPE_TASK", {"UNIT"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QSet<QString> expected(c.found.begin(), c.found.end());
        EXPECT_EQ(namesIn(QString::fromUtf8(c.statement), known), expected);
    }
    EXPECT_EQ(namesIn(QStringList{"SELECT * FROM UNIT", "SELECT 'TYPE_TASK' FROM DUAL"}, known),
              (QSet<QString>{"UNIT", "TYPE_TASK"}));
}

} // namespace
} // namespace dbu::rehearsal
