// Owner-only files on Windows: outside the user's profile the file's access
// list names the current user alone and inherits nothing from its folder;
// inside it the profile's own list stays.
#include "engine/PrivateFile.h"
#include "engine/WindowsUser.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <string>
#include <vector>

namespace dbu {
namespace {

struct AccessList {
    bool isProtected = false;
    std::vector<bool> entriesForTheUser;  // per entry: whether it names the current user
};

AccessList accessListOf(const QString &path)
{
    AccessList out;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &sd) != ERROR_SUCCESS)
        return out;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &control, &revision);
    out.isProtected = (control & SE_DACL_PROTECTED) != 0;

    DWORD error = ERROR_SUCCESS;
    std::vector<unsigned char> user = windows::currentUser(error);
    const PSID me = windows::sidOf(user);

    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        GetAce(dacl, i, &ace);
        out.entriesForTheUser.push_back(EqualSid(&static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart, me) != FALSE);
    }
    LocalFree(sd);
    return out;
}

// Wine takes a file's access list and keeps none of it (it answers with one
// made from the Unix mode): there only the calls' success can be seen.
bool underWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(PrivateFile, OutsideTheProfileTheAccessListNamesTheUserAlone)
{
    // The build folder, which is not under the profile.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("private-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(dir.path().startsWith(QDir::homePath(), Qt::CaseInsensitive));
    for (const bool saveFile : {false, true}) {
        SCOPED_TRACE(saveFile ? "written whole and renamed" : "opened and appended to");
        const QString path = dir.filePath(saveFile ? QStringLiteral("snapshot.sql") : QStringLiteral("plan.log"));
        if (saveFile) {
            // An earlier snapshot there: the file written meanwhile is the
            // temporary one beside it, and that is what must be the user's alone.
            {
                QFile earlier(path);
                ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            }
            QSaveFile file(path);
            ASSERT_EQ(openPrivate(file, QIODevice::WriteOnly), QString());
            file.write("rows\n");
            if (!underWine())
                for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
                    if (name != QLatin1String("snapshot.sql") && name != QLatin1String("plan.log")) {
                        SCOPED_TRACE(qPrintable(name));
                        const AccessList temporary = accessListOf(dir.filePath(name));
                        EXPECT_TRUE(temporary.isProtected);
                        EXPECT_EQ(temporary.entriesForTheUser, std::vector<bool>{true});
                    }
            ASSERT_EQ(commitPrivate(file), QString());
        } else {
            QFile file(path);
            ASSERT_EQ(openPrivate(file, QIODevice::WriteOnly | QIODevice::Append), QString());
            file.write("rows\n");
        }
        if (underWine())
            continue;
        const AccessList list = accessListOf(path);
        EXPECT_TRUE(list.isProtected);
        EXPECT_EQ(list.entriesForTheUser, std::vector<bool>{true});
    }
}

TEST(PrivateFile, InsideTheProfileTheProfilesListStays)
{
    const QString folder = QDir::home().filePath(QStringLiteral("dbupdate-private-test"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/plan.log");
    QFile file(path);
    ASSERT_EQ(openPrivate(file, QIODevice::WriteOnly | QIODevice::Truncate), QString());
    file.close();
    EXPECT_FALSE(accessListOf(path).isProtected);
    QDir(folder).removeRecursively();
}

} // namespace
} // namespace dbu
