// Files that hold live data are their owner's alone, whatever the umask.
#include "engine/PrivateFile.h"

#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace dbu {
namespace {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the process's umask for one scope.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST(PrivateFile, EveryWayOfWritingLeavesMode0600)
{
    struct Case {
        const char *name;
        mode_t umask;
        int existing;  // mode of a file already there; -1: none
        bool saveFile;
    };
    const Case cases[] = {
        {"new, umask 022", 022, -1, false},
        {"new, umask 000", 0, -1, false},
        {"new, a umask that takes the owner's write bit", 0277, -1, false},
        {"existing file readable by all", 022, 0644, false},
        {"existing file of odd bits", 022, 0751, false},
        {"new, written whole and renamed", 022, -1, true},
        {"replacing a file readable by all", 022, 0644, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("private.txt"));
        if (c.existing >= 0) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old\n");
            old.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(c.existing)), 0);
        }
        const Umask mask(c.umask);
        if (c.saveFile) {
            QSaveFile file(path);
            ASSERT_EQ(openPrivate(file, QIODevice::WriteOnly), QString());
            // Owner-only before the first byte is written.
            struct stat st {};
            ASSERT_EQ(::fstat(file.handle(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            file.write("rows\n");
            ASSERT_EQ(commitPrivate(file), QString());
        } else {
            QFile file(path);
            ASSERT_EQ(openPrivate(file, QIODevice::WriteOnly | QIODevice::Append), QString());
            file.write("rows\n");
        }
        EXPECT_EQ(modeOf(path), 0600u);
    }
}

TEST(PrivateFile, AnythingButARegularFileIsLeftAsItIs)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(fifo).constData(), 0644), 0);
    QFile file(fifo);
    // Read-write, so opening the pipe does not wait for a reader.
    EXPECT_EQ(openPrivate(file, QIODevice::ReadWrite), QString());
    EXPECT_EQ(modeOf(fifo), 0644u);
}

TEST(PrivateFile, AFileThatCannotBeOpenedSaysWhy)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("no-such-folder/x.txt")));
    EXPECT_FALSE(openPrivate(file, QIODevice::WriteOnly).isEmpty());
    EXPECT_FALSE(file.isOpen());
}

} // namespace
} // namespace dbu
