// The stand-in's files on Windows: the database locked against another
// process and another session, every change kept in the dump that replaces
// the old one at the session's end, on a path with a drive letter,
// backslashes and blanks.
#include "emulator/StandInHelpers.h"
#include "support/fixtures/StandInDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

namespace dbu::test {
namespace {

const char *const fixture = "CREATE USER U IDENTIFIED BY p;\n"
                            "CREATE TABLE A(ID NUMBER(38),NOTE NVARCHAR2(20),CONSTRAINT PK_A PRIMARY KEY (ID));\n";

TEST(StandInFiles, LockedWhileASessionHasItAndReplacedWithEveryChangeAtItsEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Meter Data")));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("\\db.sql");
    ASSERT_EQ(path.mid(1, 2), QStringLiteral(":\\"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fixture);
    }

    std::unique_ptr<Session> holder;
    ASSERT_EQ(connectTo(path, &holder), QStringLiteral("Ok"));
    EXPECT_EQ(exec(*holder, QStringLiteral("INSERT INTO A(ID,NOTE) VALUES(1,'счётчик')")), QStringLiteral("Ok"));

    const QString busy = QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified or timeout "
                                        "expired (the database file \"%1\" is in use by process %2)")
                             .arg(path)
                             .arg(GetCurrentProcessId());
    // Another process, at once.
    QProcess console;
    console.start(QStringLiteral(DBUPDATE_SQL_PATH), {path});
    console.write("SELECT COUNT(*) FROM A;\n");
    console.closeWriteChannel();
    ASSERT_TRUE(console.waitForFinished(60000));
    EXPECT_EQ(console.exitCode(), 2);
    const QString said = QString::fromUtf8(console.readAllStandardOutput() + console.readAllStandardError());
    EXPECT_TRUE(said.contains(busy)) << said.toStdString();
    // Another session of this process.
    EXPECT_EQ(connectTo(path), busy);

    // The change was kept while the session ran, and is in the dump after it.
    holder.reset();
    QFile dump(path);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(dump.readAll()).contains(QStringLiteral("'счётчик'")));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("db.sql"), QStringLiteral("db.sql.journal")}));
    ASSERT_EQ(connectTo(path, &holder), QStringLiteral("Ok"));
    EXPECT_EQ(first(*holder, QStringLiteral("SELECT NOTE FROM A WHERE ID = 1")), QStringLiteral("счётчик"));
}

// "<dump>.lock" with a second name is refused unwritten: the file under its
// other name keeps every byte.
TEST(StandInFiles, ALockFileWithASecondNameIsRefusedUnwritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("db.sql")));
    const QString victim = QDir::toNativeSeparators(dir.filePath(QStringLiteral("victim.txt")));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(fixture);
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("the user's own bytes\n");
    }
    const QString lock = path + QStringLiteral(".lock");
    ASSERT_TRUE(CreateHardLinkW(reinterpret_cast<const wchar_t *>(lock.utf16()),
                                reinterpret_cast<const wchar_t *>(victim.utf16()), nullptr));
    const QString result = connectTo(path);
    EXPECT_TRUE(result.contains(QStringLiteral("has 2 names (hard links)"))) << result.toStdString();
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("the user's own bytes\n"));
}

} // namespace
} // namespace dbu::test
