// The shell's own files on Windows: the instance lock (the system's lock on
// the open file, taken by one at a time, whatever a file no run holds says)
// and the files --log never writes over, recognised whatever the name's
// letter case and separators.
#include "app/InstanceLock.h"
#include "app/RunRecord.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

namespace dbu {
namespace {

using test::writeWholeFile;

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

TEST(ShellFiles, TheInstanceLockIsHeldByOneAtATimeAndTakesOverAFileNoRunHolds)
{
    const QString path = InstanceLock::lockPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(writeWholeFile(path, "not a number\n"));
    const QString pid = QString::number(GetCurrentProcessId());
    QString message;
    {
        InstanceLock first;
        ASSERT_TRUE(first.acquire(message)) << message.toStdString();
        EXPECT_EQ(contentOf(path), pid.toUtf8() + "\n");
        InstanceLock second;
        EXPECT_FALSE(second.acquire(message));
        EXPECT_TRUE(message.contains(QStringLiteral("already running (process %1)").arg(pid))) << message.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
    InstanceLock third;
    EXPECT_TRUE(third.acquire(message)) << message.toStdString();
}

// A lock file with a second name is refused unwritten, the instance lock's
// as the stand-in's: the file under its other name keeps every byte.
TEST(ShellFiles, ALockFileWithASecondNameIsRefusedUnwritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString victim = QDir::toNativeSeparators(dir.filePath(QStringLiteral("db.sql")));
    const QByteArray dump = "CREATE USER U IDENTIFIED BY p;\n";
    ASSERT_TRUE(writeWholeFile(victim, dump));
    const QString instanceLock = QDir::toNativeSeparators(InstanceLock::lockPath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(instanceLock).absolutePath()));
    QFile::remove(instanceLock);
    ASSERT_TRUE(CreateHardLinkW(reinterpret_cast<const wchar_t *>(instanceLock.utf16()),
                                reinterpret_cast<const wchar_t *>(victim.utf16()), nullptr));
    QString message;
    {
        InstanceLock lock;
        EXPECT_FALSE(lock.acquire(message));
    }
    EXPECT_TRUE(message.contains(QStringLiteral("has 2 names (hard links)"))) << message.toStdString();
    EXPECT_EQ(contentOf(victim), dump);
    EXPECT_TRUE(QFile::remove(instanceLock));
}

TEST(ShellFiles, TheLogNeverWritesOverAKeptOrForeignFileAndReplacesARecord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
    const QString database = QDir::toNativeSeparators(dir.filePath(QStringLiteral("Meter Data.sql")));
    const QByteArray dump = "CREATE USER U IDENTIFIED BY p;\n";
    ASSERT_TRUE(writeWholeFile(database, dump));
    const QList<KeptFile> kept{{database, QStringLiteral("the database file")}};
    for (const QString &name : {database.toUpper(), dir.filePath(QStringLiteral("Meter Data.sql")),
                                QDir::toNativeSeparators(dir.filePath(QStringLiteral("sub/../meter data.SQL")))}) {
        const RunRecord refused = RunRecord::open(name, kept);
        EXPECT_TRUE(refused.refusal().contains(QStringLiteral("it is the database file"))) << name.toStdString();
    }
    EXPECT_EQ(contentOf(database), dump);

    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(writeWholeFile(notes, "a user's notes\n"));
    EXPECT_TRUE(RunRecord::open(notes, kept).refusal().contains(QStringLiteral("is not a run record")));
    EXPECT_EQ(contentOf(notes), QByteArray("a user's notes\n"));

    const QString earlier = dir.filePath(QStringLiteral("plan.txt"));
    ASSERT_TRUE(writeWholeFile(earlier, "dbupdate 7.4, run record\nexit code: 0\n"));
    RunRecord record = RunRecord::open(earlier, kept);
    ASSERT_TRUE(record.refusal().isEmpty() && record.isOpen()) << record.refusal().toStdString();
    record.line(QStringLiteral("строка"));
    record.sync();
    EXPECT_TRUE(record.written()) << record.outcome().toStdString();
    EXPECT_EQ(contentOf(earlier), QStringLiteral("строка\n").toUtf8());
}

} // namespace
} // namespace dbu
