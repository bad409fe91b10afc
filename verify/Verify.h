#pragma once

#include "Difference.h"

namespace dbu {
class Session;
}

namespace dbu::verify {

// The exit code of a verify that found differences; one that found none exits with 0.
inline constexpr int differencesExitCode = 6;

// Reads the database through the session (SELECTs only, one a dictionary
// view) and holds it against version 7.5. Throws DbError when a read fails.
Verdict verifyDatabase(Session &session);

inline int exitCode(const Verdict &verdict) { return verdict.matches() ? 0 : differencesExitCode; }

} // namespace dbu::verify
