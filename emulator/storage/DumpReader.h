#pragma once

#include "emulator/catalog/Catalog.h"

#include <QString>

namespace dbu::emulator {

// Builds the database of a dump file. A missing, unreadable, damaged or
// cut-off file throws DbError naming the file (and the line of the fault);
// the file itself is never touched.
// `digest`, when given, receives the digest of the file's bytes.
Database loadDump(const QString &path, QByteArray *digest = nullptr);

// The same for a script text; `origin` names it in messages.
Database loadScript(const QString &text, const QString &origin);

} // namespace dbu::emulator
