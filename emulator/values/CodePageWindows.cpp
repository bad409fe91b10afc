// The characters of a code page as Windows reads its bytes.
#include "emulator/values/CharacterSet.h"

#include <windows.h>

namespace dbu::emulator {

std::bitset<0x10000> codePageCharacters(const CodePage &codePage)
{
    std::bitset<0x10000> characters;
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[2] = {};
        if (MultiByteToWideChar(codePage.windowsNumber, MB_ERR_INVALID_CHARS, &in, 1, out, 2) == 1)
            characters.set(static_cast<std::size_t>(out[0]));
    }
    return characters;
}

} // namespace dbu::emulator
