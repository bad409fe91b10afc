/*
 * Converts file paths between the Windows and Unix forms through two Wine exports of kernel32,
 * found by name at run time because real Windows lacks them. Each call looks its function up again
 * and keeps no state; a null lookup means no Wine. Other platforms get fixed answers.
 */
#include "WinePaths.h"

#ifdef _WIN32
#include <QDir>

#include <windows.h>

namespace dbu::test {

namespace {

// wine_get_unix_file_name takes a wide path and gives a UTF-8 one,
// wine_get_dos_file_name the other way; both allocate on the process heap.
template <typename Function>
Function wineFunction(const char *name)
{
    const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32"), name);
    return found ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found)) : nullptr;
}

using ToUnix = char *(CDECL *)(LPCWSTR);
using ToDos = WCHAR *(CDECL *)(const char *);

} // namespace

bool underWine() { return wineFunction<ToUnix>("wine_get_unix_file_name") != nullptr; }

QString unixPathOf(const QString &path)
{
    const ToUnix toUnix = wineFunction<ToUnix>("wine_get_unix_file_name");
    // Both temporary strings live until the end of the full expression, so the pointer stays valid
    // during the call.
    char *unixPath = toUnix ? toUnix(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16())) : nullptr;
    if (!unixPath)
        return path;
    const QString result = QString::fromUtf8(unixPath);
    // fromUtf8 has copied the text by now, so the buffer can go.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

QString windowsPathOf(const QString &unixPath)
{
    const ToDos toDos = wineFunction<ToDos>("wine_get_dos_file_name");
    WCHAR *dosPath = toDos ? toDos(unixPath.toUtf8().constData()) : nullptr;
    if (!dosPath)
        return {};
    const QString result = QString::fromWCharArray(dosPath);
    HeapFree(GetProcessHeap(), 0, dosPath);
    return result;
}

} // namespace dbu::test
#else
namespace dbu::test {

bool underWine() { return false; }
QString unixPathOf(const QString &path) { return path; }
QString windowsPathOf(const QString &) { return {}; }

} // namespace dbu::test
#endif
