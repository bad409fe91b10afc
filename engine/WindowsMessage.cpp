#include "WindowsMessage.h"

namespace dbu::windows {

QString systemMessage(DWORD error)
{
    // English where the system has it (its messages go to stderr and the
    // record), else the system's own language.
    wchar_t *text = nullptr;
    for (const DWORD language : {DWORD(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD(0)}) {
        if (FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, language, reinterpret_cast<wchar_t *>(&text), 0, nullptr))
            break;
        text = nullptr;
    }
    const QString message = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("error %1").arg(error);
    LocalFree(text);
    return message;
}

} // namespace dbu::windows
