// A database's character sets, declared by its dump's CREATE DATABASE: the
// bytes its texts take, what it keeps of them, and what its dictionary says.
// Each case prints what Oracle 19c answers in a database of those sets.
#include "StandInHelpers.h"
#include "emulator/values/CharacterSet.h"
#include "emulator/session/EmulatorSession.h"
#include "emulator/session/SqlConsole.h"
#include "support/fixtures/StandInDb.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

QString databaseOf(const char *sets)
{
    QString dump = sets ? QStringLiteral("CREATE DATABASE %1;\n").arg(QString::fromUtf8(sets)) : QString();
    return dump + smallDump(QStringLiteral(
                                 "CREATE TABLE T(V VARCHAR2(48 BYTE),S VARCHAR2(5),C CHAR(4),N NVARCHAR2(10));\n"));
}

const char *const al32utf8 = nullptr;  // a dump without CREATE DATABASE
const char *const cl8mswin1251 = "CHARACTER SET CL8MSWIN1251 NATIONAL CHARACTER SET AL16UTF16";

TEST(CharacterSet, ByteLengthsAndReplacementCharactersFollowTheDatabasesSet)
{
    const struct {
        const char *behaviour;
        const char *sets;
        const char *statements;
        const char *oracle;
    } cases[] = {
        {"a task name of 35 letters in 48 bytes of AL32UTF8", al32utf8,
         "INSERT INTO T(V) VALUES('Чтение журнала включений/отключений');",
         "ORA-12899: value too large for column \"U\".\"T\".\"V\" (actual: 67, maximum: 48)\n"},
        {"the same in CL8MSWIN1251", cl8mswin1251,
         "INSERT INTO T(V) VALUES('Чтение журнала включений/отключений');\nSELECT V FROM T;",
         "-- 1 row\nV\nЧтение журнала включений/отключений\n-- 1 row\n"},
        {"CHAR pads to its bytes: two letters are four bytes of AL32UTF8", al32utf8,
         "INSERT INTO T(C) VALUES('Жж');\nSELECT C || '|' FROM T;", "-- 1 row\nC||'|'\nЖж|\n-- 1 row\n"},
        {"and two of CL8MSWIN1251", cl8mswin1251, "INSERT INTO T(C) VALUES('Жж');\nSELECT C || '|' FROM T;",
         "-- 1 row\nC||'|'\nЖж  |\n-- 1 row\n"},
        {"a character beyond the first plane: four bytes of AL32UTF8", al32utf8,
         "INSERT INTO T(S) VALUES('a\U0001F600');\nSELECT S FROM T;", "-- 1 row\nS\na\U0001F600\n-- 1 row\n"},
        {"six of UTF8", "CHARACTER SET UTF8 NATIONAL CHARACTER SET AL16UTF16", "INSERT INTO T(S) VALUES('a\U0001F600');",
         "ORA-12899: value too large for column \"U\".\"T\".\"S\" (actual: 7, maximum: 5)\n"},
        // What a set cannot hold arrives as its replacement character, in a
        // national column's literal too: the statement is in the database's set.
        {"CL8MSWIN1251 keeps Cyrillic and the euro", cl8mswin1251,
         "INSERT INTO T(S,N) VALUES('Ж€中é','Ж€中é');\nSELECT S, N FROM T;", "-- 1 row\nS\tN\nЖ€??\tЖ€??\n-- 1 row\n"},
        {"CL8ISO8859P5", "CHARACTER SET CL8ISO8859P5", "INSERT INTO T(S) VALUES('Ж€中é');\nSELECT S FROM T;",
         "-- 1 row\nS\nЖ???\n-- 1 row\n"},
        {"RU8PC866", "CHARACTER SET RU8PC866", "INSERT INTO T(S) VALUES('Ж€中é');\nSELECT S FROM T;",
         "-- 1 row\nS\nЖ???\n-- 1 row\n"},
        {"CL8KOI8R", "CHARACTER SET CL8KOI8R", "INSERT INTO T(S) VALUES('Ж€中é');\nSELECT S FROM T;",
         "-- 1 row\nS\nЖ???\n-- 1 row\n"},
        {"WE8MSWIN1252 replaces with the inverted question mark", "CHARACTER SET WE8MSWIN1252",
         "INSERT INTO T(S) VALUES('Ж€中é');\nSELECT S FROM T;", "-- 1 row\nS\n¿€¿é\n-- 1 row\n"},
        {"US7ASCII", "CHARACTER SET US7ASCII", "INSERT INTO T(S) VALUES('Ж€中é.');\nSELECT S FROM T;",
         "-- 1 row\nS\n????.\n-- 1 row\n"},
        {"a Unicode set keeps everything", "CHARACTER SET UTF8 NATIONAL CHARACTER SET UTF8",
         "INSERT INTO T(V,N) VALUES('Ж€中é','Ж€中é');\nSELECT V, N FROM T;", "-- 1 row\nV\tN\nЖ€中é\tЖ€中é\n-- 1 row\n"},
        // NVARCHAR2 counts characters, up to 4000 bytes of the national set.
        {"NVARCHAR2 of AL16UTF16: at most 2000 characters, two bytes each", al32utf8,
         "CREATE TABLE X(A NVARCHAR2(2001));\nCREATE TABLE Y(A NVARCHAR2(2000),B NCHAR(1000),C VARCHAR2(10 CHAR));\n"
         "SELECT COLUMN_NAME, DATA_LENGTH, CHAR_LENGTH FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'Y';",
         "ORA-00910: specified length too long for its datatype\n-- ok\n"
         "COLUMN_NAME\tDATA_LENGTH\tCHAR_LENGTH\nA\t4000\t2000\nB\t2000\t1000\nC\t40\t10\n-- 3 rows\n"},
        {"NVARCHAR2 of UTF8: at most 4000 characters", "CHARACTER SET CL8MSWIN1251 NATIONAL CHARACTER SET UTF8",
         "CREATE TABLE X(A NVARCHAR2(4001));\nCREATE TABLE Y(A NVARCHAR2(4000),B NVARCHAR2(10),C VARCHAR2(10 CHAR));\n"
         "SELECT COLUMN_NAME, DATA_LENGTH, CHAR_LENGTH FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'Y';",
         "ORA-00910: specified length too long for its datatype\n-- ok\n"
         "COLUMN_NAME\tDATA_LENGTH\tCHAR_LENGTH\nA\t4000\t4000\nB\t30\t10\nC\t10\t10\n-- 3 rows\n"},
        {"NLS_DATABASE_PARAMETERS", cl8mswin1251,
         "SELECT PARAMETER, VALUE FROM NLS_DATABASE_PARAMETERS WHERE PARAMETER IN "
         "('NLS_CHARACTERSET','NLS_NCHAR_CHARACTERSET','NLS_LENGTH_SEMANTICS') ORDER BY PARAMETER;",
         "PARAMETER\tVALUE\nNLS_CHARACTERSET\tCL8MSWIN1251\nNLS_LENGTH_SEMANTICS\tBYTE\n"
         "NLS_NCHAR_CHARACTERSET\tAL16UTF16\n-- 3 rows\n"},
        {"a client may not create a database", al32utf8, "CREATE DATABASE CHARACTER SET CL8MSWIN1251;",
         "ORA-01031: insufficient privileges\n"},
    };
    for (const auto &c : cases) {
        const StandInDb db{databaseOf(c.sets)};
        EXPECT_EQ(run(db, QString::fromUtf8(c.statements)), QString::fromUtf8(c.oracle)) << c.behaviour;
    }
}

// What each set keeps of a text and the bytes that takes, as the system's
// converter gives the single-byte sets' characters.
TEST(CharacterSet, EachSetKeepsAndCountsAsOraclesDoes)
{
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const struct {
        const char *set;
        bool national;
        QString text;
        QString kept;
        qsizetype bytes;
    } cases[] = {
        {"AL32UTF8", false, QStringLiteral("aЖ€😀"), QStringLiteral("aЖ€😀"), 1 + 2 + 3 + 4},
        {"UTF8", false, QStringLiteral("aЖ€😀"), QStringLiteral("aЖ€😀"), 1 + 2 + 3 + 6},
        {"AL32UTF8", false, lone, QStringLiteral("a�b"), 1 + 3 + 1},
        {"CL8MSWIN1251", false, QStringLiteral("Ёё№€😀"), QStringLiteral("Ёё№€?"), 5},
        {"CL8ISO8859P5", false, QStringLiteral("Ёё№€"), QStringLiteral("Ёё№?"), 4},
        {"RU8PC866", false, QStringLiteral("Ёё№─"), QStringLiteral("Ёё№─"), 4},
        {"CL8KOI8R", false, QStringLiteral("Ёё№─"), QStringLiteral("Ёё?─"), 4},
        {"WE8MSWIN1252", false, QStringLiteral("é€Ж"), QStringLiteral("é€¿"), 3},
        {"US7ASCII", false, QStringLiteral("a~é"), QStringLiteral("a~?"), 3},
        {"AL16UTF16", true, QStringLiteral("aЖ😀"), QStringLiteral("aЖ😀"), 2 + 2 + 4},
        {"UTF8", true, QStringLiteral("aЖ😀"), QStringLiteral("aЖ😀"), 1 + 2 + 6},
    };
    for (const auto &c : cases) {
        const emulator::CharacterSet *set = c.national ? emulator::CharacterSet::nationalSet(QString::fromLatin1(c.set))
                                                       : emulator::CharacterSet::databaseSet(QString::fromLatin1(c.set));
        ASSERT_TRUE(set) << c.set;
        const QString kept = set->kept(c.text);
        EXPECT_EQ(kept, c.kept) << c.set;
        EXPECT_EQ(set->byteLength(kept), c.bytes) << c.set;
    }
    EXPECT_FALSE(emulator::CharacterSet::databaseSet(u"AL16UTF16"));
    EXPECT_FALSE(emulator::CharacterSet::nationalSet(u"CL8MSWIN1251"));
}

// A dump keeps its character sets as its first statement, and reads them
// back; a database of the default sets writes none. A set the stand-in does
// not hold refuses the dump and names the ones it holds.
TEST(CharacterSet, TheDumpDeclaresItsSetsFirst)
{
    const StandInDb db{databaseOf("CHARACTER SET RU8PC866 NATIONAL CHARACTER SET UTF8")};
    {
        auto s = db.connect();
        EXPECT_EQ(exec(*s, QStringLiteral("INSERT INTO T(S) VALUES('Жж€')")), "Ok");
    }
    const QString dump = db.dumpText();
    EXPECT_TRUE(dump.section(u'\n', 1, 2) ==
                QStringLiteral("CREATE DATABASE CHARACTER SET RU8PC866 NATIONAL CHARACTER SET UTF8;\n"
                               "CREATE USER U IDENTIFIED BY p;"))
        << dump.toStdString();
    const StandInDb again{dump};
    EXPECT_EQ(again.dumpText(), dump);
    EXPECT_EQ(again.query(QStringLiteral("SELECT S FROM T")), (std::vector<QStringList>{{"Жж?"}}));
    EXPECT_FALSE(StandInDb{databaseOf(al32utf8)}.dumpText().contains(QStringLiteral("CREATE DATABASE")));

    const StandInDb bad{databaseOf("CHARACTER SET EE8MSWIN1250")};
    EXPECT_TRUE(connectTo(bad.path()).contains(
        QStringLiteral("The stand-in has no database character set EE8MSWIN1250; it has AL32UTF8, UTF8, CL8MSWIN1251")))
        << connectTo(bad.path()).toStdString();
}

} // namespace
} // namespace dbu::test
