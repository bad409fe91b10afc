/*
 * Renames with one MoveFileExW call and sorts its outcome into the Rename values, so that a taken
 * name can be told from a real failure.
 */
#include "FreeName.h"

#include "WindowsMessage.h"

#include <QDir>

#include <windows.h>

namespace dbu::freename {

Rename renameNoReplace(const QString &from, const QString &to, QString &reason)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return Rename::Done;
    // Read before another system call can replace the thread's last error.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Rename::Taken;
    reason = windows::systemMessage(error);
    return Rename::Failed;
}

} // namespace dbu::freename
