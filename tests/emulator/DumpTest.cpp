// The dump: canonical, stable, and checked on load.
#include "StandInHelpers.h"
#include "engine/ConnectionString.h"
#include "emulator/session/EmulatorSession.h"
#include "support/fixtures/StandInDb.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

QString demoText()
{
    QFile f(QStringLiteral(DBU_SOURCE_DIR "/demo/demo.sql"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
}

// Any change makes the session write the canonical form.
QString canonical(const StandInDb &db)
{
    auto s = db.connect();
    EXPECT_EQ(exec(*s, QStringLiteral("CREATE SEQUENCE ZZ_TOUCH")), "Ok");
    EXPECT_EQ(exec(*s, QStringLiteral("DROP SEQUENCE ZZ_TOUCH")), "Ok");
    return db.dumpText();
}

TEST(Dump, LoadDumpLoadGivesTheSameFileAndEqualDatabasesEqualFiles)
{
    const StandInDb a{demoText()};
    const QString first = canonical(a);
    const StandInDb b{first};
    EXPECT_EQ(canonical(b), first);
    // The same database reached in another statement order.
    const StandInDb c{smallDump(QStringLiteral("CREATE TABLE B(X NUMBER(38));\n"))};
    const StandInDb d{QStringLiteral("CREATE USER u IDENTIFIED BY p;\nCREATE TABLE A(X NUMBER(38));\n")};
    auto sc = c.connect(), sd = d.connect();
    EXPECT_EQ(exec(*sc, QStringLiteral("CREATE TABLE A(X NUMBER(38))")), "Ok");
    EXPECT_EQ(exec(*sd, QStringLiteral("CREATE TABLE B(X NUMBER(38))")), "Ok");
    EXPECT_EQ(c.dumpText(), d.dumpText());
    EXPECT_TRUE(first.contains(QStringLiteral("ALTER SESSION SET TIME_ZONE = '+03:00';")));
}

// A key on an index that was there before it is written after that index,
// so that a reload gives the same keys on the same indexes.
TEST(Dump, AKeyOnAnIndexThatWasThereBeforeReadsBackTheSame)
{
    const StandInDb a{smallDump(QStringLiteral(
        "CREATE TABLE C(K NUMBER(38));\n"
        "CREATE TABLE P(ID NUMBER(38),CODE NUMBER(38));\nINSERT INTO P(ID,CODE) VALUES(1,2);\n"))};
    {
        auto s = a.connect();
        for (const char *statement :
             {"CREATE INDEX IX_P ON P(ID,CODE)", "ALTER TABLE P ADD CONSTRAINT PK_P PRIMARY KEY (ID)",
              "CREATE UNIQUE INDEX UQ_P ON P(CODE)", "ALTER TABLE P ADD CONSTRAINT UQ_P UNIQUE (CODE)",
              "ALTER TABLE C ADD CONSTRAINT FK_C FOREIGN KEY (K) REFERENCES P(ID)"})
            ASSERT_EQ(exec(*s, QString::fromUtf8(statement)), "Ok") << statement;
    }
    const QString first = canonical(a);
    EXPECT_TRUE(first.contains(QStringLiteral("CREATE TABLE P(ID NUMBER(38),CODE NUMBER(38));\n")));
    EXPECT_TRUE(first.contains(QStringLiteral("CREATE INDEX IX_P ON P(ID,CODE);\nALTER TABLE P ADD CONSTRAINT PK_P PRIMARY KEY (ID);\n"
                                              "CREATE UNIQUE INDEX UQ_P ON P(CODE);\nALTER TABLE P ADD CONSTRAINT UQ_P UNIQUE (CODE);\n\n"
                                              "ALTER TABLE C ADD CONSTRAINT FK_C")))
        << first.toStdString();
    const StandInDb b{first};
    EXPECT_EQ(canonical(b), first);
    EXPECT_EQ(b.query(QStringLiteral("SELECT CONSTRAINT_NAME, INDEX_NAME FROM USER_CONSTRAINTS WHERE CONSTRAINT_TYPE IN ('P','U') "
                                     "ORDER BY CONSTRAINT_NAME")),
              (std::vector<QStringList>{{"PK_P", "IX_P"}, {"UQ_P", "UQ_P"}}));
    auto t = b.connect();
    EXPECT_EQ(exec(*t, QStringLiteral("INSERT INTO C(K) VALUES(1)")), "Ok");
    EXPECT_EQ(exec(*t, QStringLiteral("INSERT INTO C(K) VALUES(2)")),
              "ORA-02291: integrity constraint (U.FK_C) violated - parent key not found");
    EXPECT_EQ(exec(*t, QStringLiteral("INSERT INTO P(ID,CODE) VALUES(1,3)")), "ORA-00001: unique constraint (U.PK_P) violated");
}

// A sequence is written with what differs from Oracle's defaults and its
// exact next number; a used-up one one step past its end, which reads back
// used up.
TEST(Dump, SequencesReadBackWithTheirOptionsAndPosition)
{
    const StandInDb a{smallDump(QStringLiteral("CREATE SEQUENCE PLAIN START WITH 5;\n"))};
    {
        auto s = a.connect();
        for (const char *statement :
             {"CREATE SEQUENCE UP MAXVALUE 3 NOCACHE", "CREATE SEQUENCE DOWN INCREMENT BY -1 MINVALUE -3",
              "CREATE SEQUENCE ROUND MINVALUE 0 MAXVALUE 99 CYCLE CACHE 5 ORDER START WITH 98"})
            ASSERT_EQ(exec(*s, QString::fromUtf8(statement)), "Ok") << statement;
        for (const char *draw : {"UP", "UP", "UP", "DOWN", "DOWN", "DOWN", "ROUND", "ROUND", "ROUND", "PLAIN"})
            first(*s, QStringLiteral("SELECT %1.NEXTVAL FROM DUAL").arg(QString::fromUtf8(draw)));
        EXPECT_EQ(first(*s, QStringLiteral("SELECT UP.NEXTVAL FROM DUAL")),
                  "ORA-08004: sequence UP.NEXTVAL exceeds MAXVALUE and cannot be instantiated");
    }
    const QString dump = a.dumpText();
    EXPECT_TRUE(dump.contains(QStringLiteral("CREATE SEQUENCE DOWN MINVALUE -3 INCREMENT BY -1 START WITH -4;\n"
                                             "CREATE SEQUENCE PLAIN START WITH 6;\n"
                                             "CREATE SEQUENCE ROUND MINVALUE 0 MAXVALUE 99 CYCLE CACHE 5 ORDER START WITH 1;\n"
                                             "CREATE SEQUENCE UP MAXVALUE 3 NOCACHE START WITH 4;\n")))
        << dump.toStdString();
    const StandInDb b{dump};
    auto t = b.connect();
    EXPECT_EQ(first(*t, QStringLiteral("SELECT UP.NEXTVAL FROM DUAL")),
              "ORA-08004: sequence UP.NEXTVAL exceeds MAXVALUE and cannot be instantiated");
    EXPECT_EQ(first(*t, QStringLiteral("SELECT DOWN.NEXTVAL FROM DUAL")),
              "ORA-08004: sequence DOWN.NEXTVAL goes below MINVALUE and cannot be instantiated");
    EXPECT_EQ(first(*t, QStringLiteral("SELECT ROUND.NEXTVAL FROM DUAL")), "1");
    // A client may not ask for the used-up form.
    EXPECT_EQ(exec(*t, QStringLiteral("CREATE SEQUENCE UP2 MAXVALUE 3 NOCACHE START WITH 4")),
              "ORA-04008: START WITH cannot be more than MAXVALUE");
}

// A large dump is read in pieces: statements and quoted values that straddle
// a piece's end are read whole, and a fault is still named by its own line.
TEST(Dump, ALargeDumpIsReadWholeAcrossItsPieces)
{
    QString script = smallDump(QStringLiteral("CREATE TABLE A(X NUMBER(38),T NVARCHAR2(9));\n"));
    const int rows = 40000;  // about three pieces
    for (int i = 1; i <= rows; ++i)
        script += QStringLiteral("INSERT INTO A(X,T) VALUES(%1,'x;\ny');\n").arg(i);
    {
        const StandInDb db{script};
        EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*), MAX(X) FROM A WHERE T = 'x;\ny'")),
                  (std::vector<QStringList>{{"40000", "40000"}}));
    }
    const StandInDb bad{script + QStringLiteral("FROB;\n")};
    auto s = emulator::createSession();
    try {
        s->connect(buildConnectionString(QStringLiteral("Emulator"), QStringLiteral("p"), QStringLiteral("U"), bad.path()));
        ADD_FAILURE() << "connected";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("is damaged at line %1: ORA-00900").arg(2 + 2 * rows + 1)))
            << e.what();
    }
}

TEST(Dump, BadFilesFailTheConnectionNamingFileAndLine)
{
    const struct {
        const char *script;
        const char *fragment;
    } cases[] = {
        {"CREATE USER U IDENTIFIED BY p;\nCREATE TABLE A(X NUMBER(38));\nFROB;\n",
         "is damaged at line 3: ORA-00900: invalid SQL statement"},
        {"CREATE USER U IDENTIFIED BY p;\nCREATE TABLE A(X NUMBER(38))\n", "is damaged at line 2"},
        {"CREATE USER U IDENTIFIED BY p;\nINSERT INTO A(X) VALUES('unclosed);\n", "line 2: ORA-01756"},
        {"-- Database of the embedded stand-in; rewritten after every change.\nCREATE USER U IDENTIFIED BY p;\n",
         "the file ends before its last line"},
        {"CREATE TABLE A(X NUMBER(38));\n", "names no user"},
    };
    for (const auto &c : cases) {
        const StandInDb db{QString::fromUtf8(c.script)};
        const QString before = db.dumpText();
        auto s = emulator::createSession();
        try {
            s->connect(buildConnectionString(QStringLiteral("Emulator"), QStringLiteral("p"), QStringLiteral("U"),
                                             db.path()));
            ADD_FAILURE() << "connected to " << c.script;
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(db.path())) << e.what();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.fragment))) << e.what();
        }
        EXPECT_EQ(db.dumpText(), before);
    }
    auto s = emulator::createSession();
    const QString missing = QDir::temp().filePath(QStringLiteral("no-such-dump.sql"));
    try {
        s->connect(buildConnectionString(QStringLiteral("Emulator"), QStringLiteral("p"), QStringLiteral("U"), missing));
        ADD_FAILURE();
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(missing)) << e.what();
    }
}

} // namespace
} // namespace dbu::test
