#include "PrivateFile.h"

#include "WindowsMessage.h"
#include "WindowsUser.h"

#include <QDir>
#include <QFileInfo>

#include <io.h>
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

// The path of the file open in `device`, read from its handle; empty, with
// `error` set, when the system cannot tell.
QString openFilePath(QFileDevice &device, DWORD &error)
{
    const int fd = device.handle();
    const HANDLE h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        error = ERROR_INVALID_HANDLE;
        return {};
    }
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (n >= buffer.size()) {
        buffer.resize(n);
        n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= buffer.size()) {
        error = n == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        return {};
    }
    QString path = QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(n));
    if (path.startsWith(QLatin1String("\\\\?\\UNC\\")))
        path = QStringLiteral("\\\\") + path.mid(8);
    else if (path.startsWith(QLatin1String("\\\\?\\")))
        path = path.mid(4);
    return QDir::fromNativeSeparators(path);
}

} // namespace

QString restrictToOwner(QFileDevice &device)
{
    // A QSaveFile's name is the file it becomes; what it writes meanwhile
    // is a temporary file beside it, known by its handle alone.
    if (!qobject_cast<QSaveFile *>(&device))
        return restrictToOwner(device.fileName());
    DWORD error = ERROR_SUCCESS;
    const QString written = openFilePath(device, error);
    return written.isEmpty() ? failure(device.fileName(), error) : restrictToOwner(written);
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
