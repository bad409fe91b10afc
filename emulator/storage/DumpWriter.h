#pragma once

#include "emulator/catalog/Catalog.h"
#include "emulator/storage/DumpDialect.h"

#include <QString>

#include <functional>

namespace dbu::emulator {

// First and last line of a dump the stand-in writes; a file that begins with
// the header must end with the trailer, so a cut-off copy is noticed.
inline constexpr char dumpHeader[] = "-- Database of the embedded stand-in; rewritten after every change.";
inline constexpr char dumpTrailer[] = "-- end of dump";

// The canonical script of a database: user, session time zone, tables in
// name order each with its rows in insertion order, foreign keys, indexes,
// sequences with their next value, triggers. Equal databases give equal texts.
QString dumpText(const Database &db);

// The same text in pieces, in order, for a file that is written as it goes.
void writeDump(const Database &db, const std::function<void(const QString &)> &write);

// A value as a literal of the dump.
QString sqlLiteral(const Value &value);

} // namespace dbu::emulator
