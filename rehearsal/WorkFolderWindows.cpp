/*
 * Answers the two system questions of WorkFolder.h with Win32 calls: a process is judged by its
 * exit code, a folder by its attributes and the SID of its owner. When a folder's details cannot
 * be read, the answer is no, which makes the sweep leave it alone.
 */
#include "WorkFolder.h"

#include "engine/WindowsUser.h"

#include <windows.h>

#include <aclapi.h>

#include <string>

namespace dbu::rehearsal::system {

bool processRuns(qint64 pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        // Denied: it runs, as another user.
        return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so opening it
    // proves nothing.
    const bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return runs;
}

bool isOwnFolder(const QString &path)
{
    std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // A link or junction is a reparse point: never gone into.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;

    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS)
        return false;
    DWORD error = ERROR_SUCCESS;
    std::vector<unsigned char> user = windows::currentUser(error);
    // An empty user means there is nobody to compare with, so the folder does not count as own.
    const bool own = !user.empty() && EqualSid(owner, windows::sidOf(user)) != FALSE;
    // owner points into sd, so this may be freed only after EqualSid has read it.
    LocalFree(sd);
    return own;
}

} // namespace dbu::rehearsal::system
