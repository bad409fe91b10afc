// The characters of a code page's bytes as Windows reads them.
#include "emulator/values/CharacterSet.h"

#include <windows.h>

namespace dbu::emulator {

CodePageTable codePageTable(const CodePage &codePage)
{
    CodePageTable table;
    table.fill(noCharacter);
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[2] = {};
        if (MultiByteToWideChar(codePage.windowsNumber, MB_ERR_INVALID_CHARS, &in, 1, out, 2) == 1)
            table[static_cast<std::size_t>(b)] = static_cast<char16_t>(out[0]);
    }
    return table;
}

} // namespace dbu::emulator
