// A rehearsal's work folders hold copies of live data: removed with the
// rehearsal, and those of a killed one by the next, never anything else.
#include "rehearsal/WorkFolder.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace dbu::rehearsal {
namespace {

using test::writeWholeFile;

const QByteArray liveRows = "live rows\n";

// The number of a process that has ended.
qint64 endedProcess()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

// The inner block ends the life of the WorkFolder, so its removal can be checked afterwards; the
// path is copied out because the object is gone by then.
TEST(WorkFolder, RemovedWithTheRehearsalAndNamedForItsProcess)
{
    QString path;
    {
        const WorkFolder work;
        path = work.path();
        ASSERT_TRUE(writeWholeFile(work.filePath(QStringLiteral("snapshot.sql")), liveRows));
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(
            QStringLiteral("dbupdate-rehearsal-%1-").arg(QCoreApplication::applicationPid())));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask leaves out the file type bits that stat also returns. Mode 0700 keeps the
        // copied rows from other users of the machine.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// All entries are laid out side by side in one root and a single call goes over them, so a wrong
// match on one name shows up beside the folders that should go.
TEST(WorkFolder, OnlyFoldersOfEndedProcessesOfThisUserAreRemovedAndNoLinkIsFollowed)
{
    QTemporaryDir root, outside;
    const QString dead = QString::number(endedProcess());
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QString kept = outside.filePath(QStringLiteral("kept.txt"));
    ASSERT_TRUE(writeWholeFile(kept, liveRows));

    struct Entry {
        const char *what;
        QString name;
        enum Kind { Folder, FolderWithLinkOut, LinkToFolder, PlainFile, ForeignFolder } kind;
        bool removed;
    };
    // The names that count end in six characters after the process number; a1B2c3x has seven and
    // is left alone, even though its process is the ended one.
    std::vector<Entry> entries = {
        {"a killed rehearsal's folder", "dbupdate-rehearsal-" + dead + "-a1B2c3", Entry::Folder, true},
        {"one holding a link out", "dbupdate-rehearsal-" + dead + "-LnkOut", Entry::FolderWithLinkOut, true},
        {"this process's own", "dbupdate-rehearsal-" + self + "-Mine00", Entry::Folder, false},
        {"a link named as one", "dbupdate-rehearsal-" + dead + "-Link00", Entry::LinkToFolder, false},
        {"a file named as one", "dbupdate-rehearsal-" + dead + "-File00", Entry::PlainFile, false},
        {"another pattern", "dbupdate-Ab12Cd", Entry::Folder, false},
        {"a longer name", "dbupdate-rehearsal-" + dead + "-a1B2c3x", Entry::Folder, false},
    };
    // Giving a folder to another user takes root's rights, so this case is added only when the
    // test runs as root.
    if (::geteuid() == 0)
        entries.push_back({"another user's", "dbupdate-rehearsal-" + dead + "-Other0", Entry::ForeignFolder, false});

    for (const Entry &e : entries) {
        const QString path = root.filePath(e.name);
        switch (e.kind) {
        case Entry::Folder:
        case Entry::ForeignFolder:
        case Entry::FolderWithLinkOut:
            ASSERT_TRUE(QDir().mkdir(path));
            ASSERT_TRUE(writeWholeFile(path + QStringLiteral("/snapshot.sql"), liveRows));
            if (e.kind == Entry::FolderWithLinkOut) {
                // The link leads to the folder that holds kept.txt. Removal has to delete the link
                // itself and not go through it.
                ASSERT_TRUE(QFile::link(outside.path(), path + QStringLiteral("/out")));
            }
            if (e.kind == Entry::ForeignFolder) {
                ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            }
            break;
        case Entry::LinkToFolder:
            ASSERT_TRUE(QFile::link(outside.path(), path));
            break;
        case Entry::PlainFile:
            ASSERT_TRUE(writeWholeFile(path, liveRows));
            break;
        }
    }

    const int removedCount = removeAbandonedWorkFolders(root.path());
    int expected = 0;
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.what);
        // A bool adds 0 or 1, so expected ends as the number of entries marked for removal, here
        // 2.
        expected += e.removed;
        const QFileInfo left(root.filePath(e.name));
        // exists() follows a link and is false when its target is gone, so isSymLink() is asked
        // too: a link left behind still counts as left.
        EXPECT_EQ(left.exists() || left.isSymLink(), !e.removed);
    }
    EXPECT_EQ(removedCount, expected);
    // Two links led to this file's folder, one inside a removed folder and one named like a work
    // folder; the file must outlast both.
    EXPECT_TRUE(QFileInfo::exists(kept));
}

} // namespace
} // namespace dbu::rehearsal
