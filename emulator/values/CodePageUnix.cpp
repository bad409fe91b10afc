// The characters of a code page's bytes as glibc's iconv reads them.
#include "emulator/values/CharacterSet.h"

#include <iconv.h>

namespace dbu::emulator {

CodePageTable codePageTable(const CodePage &codePage)
{
    CodePageTable table;
    table.fill(noCharacter);
    const iconv_t cd = iconv_open("UTF-16LE", codePage.iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return table;  // only the stand-in's own sets are asked for; glibc has them all
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[4] = {};
        char *inp = &in, *outp = reinterpret_cast<char *>(out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 2)
            table[static_cast<std::size_t>(b)] = static_cast<char16_t>(out[0] | out[1] << 8);
    }
    iconv_close(cd);
    return table;
}

} // namespace dbu::emulator
