#include "PrivateFile.h"

#include "WindowsMessage.h"
#include "WindowsUser.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <aclapi.h>

#include <string>

namespace dbu {

namespace {

QString failure(const QString &path, DWORD error)
{
    return QStringLiteral("The file \"%1\" could not be made readable by its owner only: %2")
        .arg(QDir::toNativeSeparators(path), windows::systemMessage(error));
}

// The profile's folders are the user's own (with the system and the
// administrators); a file there inherits that.
bool insideProfile(const QString &path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return file.startsWith(home + u'/', Qt::CaseInsensitive);
}

} // namespace

QString restrictToOwner(QFileDevice &device)
{
    return restrictToOwner(device.fileName());
}

QString restrictToOwner(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || insideProfile(path))
        return {};
    DWORD error = ERROR_SUCCESS;
    std::vector<unsigned char> user = windows::currentUser(error);
    if (user.empty())
        return failure(path, error);
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(windows::sidOf(user));
    PACL acl = nullptr;
    if ((error = SetEntriesInAclW(1, &access, nullptr, &acl)) != ERROR_SUCCESS)
        return failure(path, error);
    std::wstring name = QDir::toNativeSeparators(info.absoluteFilePath()).toStdWString();
    // Protected: the folder's entries (Users may read, say) are no longer inherited.
    error = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  acl, nullptr);
    LocalFree(acl);
    return error == ERROR_SUCCESS ? QString() : failure(path, error);
}

} // namespace dbu
