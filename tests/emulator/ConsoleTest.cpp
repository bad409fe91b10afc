// The SQL console program: what it prints, its exit statuses, read-only.
#include "support/fixtures/StandInDb.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace dbu::test {
namespace {

struct ConsoleRun {
    int status;
    QString out;
    QString err;
};

ConsoleRun console(const QStringList &arguments, const QString &input)
{
    QProcess p;
    // Text: on Windows the console ends its lines with CR LF.
    p.start(QStringLiteral(DBUPDATE_SQL_PATH), arguments, QIODevice::ReadWrite | QIODevice::Text);
    p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const char *const fixture = "CREATE USER U IDENTIFIED BY p;\n"
                            "CREATE TABLE T(A NUMBER(38),B NVARCHAR2(5));\n"
                            "INSERT INTO T(A,B) VALUES(1,NULL);\n"
                            "CREATE SEQUENCE S START WITH 1;\n";

TEST(Console, PrintsEachStatementsOutcomeInOrderAndGoesOnAfterAFailure)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    const ConsoleRun r = console({db.path()}, QStringLiteral("-- a comment\n"
                                                      "SELECT A, B FROM T;\n"
                                                      "INSERT INTO T(A,B) VALUES(2,'ж');\n"
                                                      "SELECT * FROM NOPE;\n"
                                                      "UPDATE T SET B = 'x'\n  WHERE A > 0;\n"
                                                      "CREATE OR REPLACE TRIGGER TR BEFORE INSERT ON T FOR EACH ROW\n"
                                                      "BEGIN\n  SELECT S.NEXTVAL INTO :NEW.A FROM DUAL;\nEND;\n/\n"
                                                      "SELECT A, B FROM T WHERE A = 2"));
    EXPECT_EQ(r.out, QStringLiteral("A\tB\n1\t\n-- 1 rows\n"
                                    "-- 1 rows\n"
                                    "ORA-00942: table or view does not exist\n"
                                    "-- 2 rows\n"
                                    "-- ok\n"
                                    "A\tB\n2\tx\n-- 1 rows\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(console({db.path()}, QStringLiteral("SELECT COUNT(*) FROM T;\n")).status, 0);
    EXPECT_EQ(db.query(QStringLiteral("SELECT COUNT(*) FROM T")), (std::vector<QStringList>{{"2"}}));
}

TEST(Console, ReadOnlyNeverWritesAndRefusesChanges)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    const QByteArray before = bytes(db.path());
    const QString refused = QStringLiteral("ORA-16000: database or pluggable database open for read-only access\n");
    const ConsoleRun r = console({QStringLiteral("--read-only"), db.path()},
                          QStringLiteral("DELETE FROM T;\nSELECT S.NEXTVAL FROM DUAL;\nSELECT COUNT(*) FROM T;\n"));
    EXPECT_EQ(r.out, refused + refused + QStringLiteral("COUNT(*)\n1\n-- 1 rows\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(bytes(db.path()), before);
    EXPECT_FALSE(QFile::exists(db.path() + QStringLiteral(".journal")));
}

TEST(Console, ADatabaseThatCannotBeOpenedOrABadCommandLineGivesStatusTwo)
{
    const StandInDb db{QString::fromUtf8(fixture)};
    const ConsoleRun missing = console({db.path() + QStringLiteral(".nope")}, QString());
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist"))) << missing.err.toStdString();
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_EQ(console({}, QString()).status, 2);
    EXPECT_EQ(console({QStringLiteral("--write"), db.path()}, QString()).status, 2);
}

} // namespace
} // namespace dbu::test
