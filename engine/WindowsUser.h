#pragma once

// Windows only: the account the process runs as.
#include <windows.h>

#include <vector>

namespace dbu::windows {

// The process's TOKEN_USER (its SID within), in the buffer that holds it;
// empty, with `error` set, when it cannot be read.
std::vector<unsigned char> currentUser(DWORD &error);
inline PSID sidOf(std::vector<unsigned char> &user) { return reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid; }

} // namespace dbu::windows
