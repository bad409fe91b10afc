#pragma once

// Windows only: the system's own text for an error code.
#include <QString>

#include <windows.h>

namespace dbu::windows {

// The system's message for `error` (GetLastError()), trimmed, in English
// where the system has it; "error N" where the system has none.
QString systemMessage(DWORD error);

} // namespace dbu::windows
