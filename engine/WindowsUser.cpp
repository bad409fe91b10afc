#include "WindowsUser.h"

namespace dbu::windows {

std::vector<unsigned char> currentUser(DWORD &error)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        error = GetLastError();
        return {};
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        error = GetLastError();
        buffer.clear();
    }
    CloseHandle(token);
    return buffer;
}

} // namespace dbu::windows
