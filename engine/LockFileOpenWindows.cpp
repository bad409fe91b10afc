/*
 * Opens or creates the lock file, examines it through the handle obtained, and only then turns
 * that handle into a C runtime descriptor. Because the checks ask the handle and not the path, the
 * file checked is the one later written. Each refusal sets a reason and runs on to the shared
 * CloseHandle at the end.
 */
#include "LockFileOpen.h"

#include "WindowsMessage.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace dbu::lockfile {

Opened open(const QString &path)
{
    Opened opened;
    // FILE_FLAG_OPEN_REPARSE_POINT: a link (symbolic link, junction, any
    // reparse point) is opened itself, not what it points to, and then
    // refused. No FILE_SHARE_DELETE: an open lock file keeps its name.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                                 GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        opened.reason = QStringLiteral("could not be opened: ") + windows::systemMessage(GetLastError());
        return opened;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK) {
        opened.reason = refusalText(Refusal::NotRegular);
    } else if (!GetFileInformationByHandle(h, &info)) {
        opened.reason = QStringLiteral("could not be looked at: ") + windows::systemMessage(GetLastError());
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Tested before the directory attribute: a junction has both, and would otherwise be
        // reported as not regular instead of as a link.
        opened.reason = refusalText(Refusal::ReparsePoint);
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        opened.reason = refusalText(Refusal::NotRegular);
    } else if (info.nNumberOfLinks > 1) {
        opened.reason = hardLinksText(static_cast<std::int64_t>(info.nNumberOfLinks));
    } else {
        // On success the descriptor owns the handle, and closing the descriptor closes both, so
        // this path must return before CloseHandle. _O_BINARY keeps the runtime from translating
        // line ends.
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY | _O_NOINHERIT);
        if (descriptor >= 0) {
            opened.descriptor = descriptor;
            return opened;
        }
        opened.reason = QStringLiteral("could not be opened: no file descriptor is left");
    }
    CloseHandle(h);
    return opened;
}

} // namespace dbu::lockfile
