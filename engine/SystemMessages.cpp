#include "SystemMessages.h"

#ifndef _WIN32
#include <clocale>
#endif

namespace dbu {

void useEnglishSystemMessages()
{
#ifndef _WIN32
    // strerror() follows LC_MESSAGES; the character set (LC_CTYPE) stays.
    std::setlocale(LC_MESSAGES, "C");
#endif
    // Windows: systemMessage() asks for English itself.
}

} // namespace dbu
