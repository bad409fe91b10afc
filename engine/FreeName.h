#pragma once

#include <QString>

// Setting a file aside under a name no file has: a rename that never
// replaces a file, even one another process gives that name at the same
// moment, so a copy the program keeps never overwrites one of the user's.
namespace dbu::freename {

enum class Rename { Done, Taken, Failed };
// Renames `from` to `to` unless a file has that name; `reason` gets the
// system's message when it fails.
Rename renameNoReplace(const QString &from, const QString &to, QString &reason);

// Renames `from` to `stem`, else to "stem-2", "stem-3" …, the first name no
// file has. Returns that name, or an empty one with `reason`.
QString renameToFreeName(const QString &from, const QString &stem, QString &reason);

} // namespace dbu::freename
