// Statement forms that real schemas and the people who look into them use,
// each with the answer Oracle gives.
#include "StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

QString answer(Session &s, const QString &statement)
{
    if (!statement.startsWith(QLatin1String("SELECT")))
        return exec(s, statement);
    s.setParamCheck(false);
    s.setText(statement);
    try {
        s.open();
        QStringList rows;
        for (bool more = !s.eof(); more; more = s.next())
            rows << s.firstText();
        s.close();
        return rows.join(u'|');
    } catch (const DbError &e) {
        return e.message();
    }
}

TEST(SchemaLanguage, EachFormAnswersAsOracleDoes)
{
    const StandInDb db{smallDump(QStringLiteral(
        "CREATE TABLE T(ID NUMBER(38) PRIMARY KEY,NAME NVARCHAR2(20),QTY NUMBER(38) DEFAULT 5);\n"
        "INSERT INTO T(ID,NAME,QTY) VALUES(1,'alpha',10);\nINSERT INTO T(ID,NAME,QTY) VALUES(2,'beta',20);\n"
        "INSERT INTO T(ID,NAME,QTY) VALUES(3,'a_c',NULL);\n"))};
    auto s = db.connect();
    const struct {
        const char *statement;
        const char *answer;
    } cases[] = {
        {"SELECT NAME FROM T WHERE NAME LIKE 'a%'", "alpha|a_c"},
        {"SELECT NAME FROM T WHERE NAME LIKE 'a\\_%' ESCAPE '\\'", "a_c"},
        {"SELECT NAME FROM T WHERE NAME NOT LIKE '_l%'", "beta|a_c"},
        {"SELECT ID FROM T WHERE QTY BETWEEN 5 AND 15", "1"},
        {"SELECT ID FROM T WHERE QTY NOT BETWEEN 5 AND 15", "2"},
        {"SELECT ID FROM T WHERE ID IN (SELECT ID FROM T WHERE QTY > 15)", "2"},
        {"SELECT ID FROM T WHERE ID NOT IN (SELECT ID FROM T WHERE QTY > 15)", "1|3"},
        {"SELECT COUNT(*) FROM T WHERE EXISTS (SELECT 1 FROM T WHERE ID = 9)", "0"},
        {"SELECT CASE WHEN QTY > 15 THEN 'big' WHEN QTY IS NULL THEN 'none' ELSE 'small' END FROM T", "small|big|none"},
        {"SELECT CASE ID WHEN 2 THEN 'two' END FROM T", "|two|"},
        {"SELECT DECODE(QTY, NULL, 'null', 10, 'ten', 'other') FROM T", "ten|other|null"},
        {"SELECT SUBSTR(NAME, 2, 3) FROM T", "lph|eta|_c"},
        {"SELECT SUBSTR(NAME, -2) FROM T", "ha|ta|_c"},
        {"SELECT DISTINCT QTY FROM T WHERE QTY IS NOT NULL ORDER BY QTY DESC", "20|10"},
        {"SELECT COUNT(*) FROM T GROUP BY QTY HAVING COUNT(*) > 0 ORDER BY 1", "1|1|1"},
        {"SELECT MAX(ID) + 1 FROM T GROUP BY NAME HAVING MAX(ID) > 1 ORDER BY 1", "3|4"},
        {"SELECT ID FROM T WHERE ROWNUM <= 2", "1|2"},
        {"SELECT ROWNUM FROM T WHERE ROWNUM < 3", "1|2"},
        {"SELECT ID FROM T WHERE ROWNUM > 1", ""},
        {"SELECT N'Жж' FROM DUAL", "Жж"},
        {"SELECT q'[it's]' FROM DUAL", "it's"},
        {"SELECT X.ID FROM T X WHERE X.ID = 1", "1"},
        {"SELECT Z.* FROM T X", "ORA-00904: \"Z\": invalid identifier"},
        {"INSERT INTO T(ID,NAME,QTY) VALUES(4,'d',DEFAULT)", "Ok"},
        {"SELECT QTY FROM T WHERE ID = 4", "5"},
        {"ALTER TABLE T RENAME COLUMN NAME TO TITLE", "Ok"},
        {"SELECT TITLE FROM T WHERE ID = 4", "d"},
        {"ALTER TABLE T RENAME COLUMN NOPE TO X", "ORA-00904: \"NOPE\": invalid identifier"},
        {"ALTER TABLE T RENAME TO T2", "Ok"},
        {"RENAME T2 TO T3", "Ok"},
        {"SELECT COUNT(*) FROM T3", "4"},
        {"CREATE TABLE A_NAME_OF_FORTY_CHARACTERS_FOR_NEW_ORACLE(A NUMBER)", "Ok"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(answer(*s, QString::fromUtf8(c.statement)), QString::fromUtf8(c.answer)) << c.statement;
}

} // namespace
} // namespace dbu::test
