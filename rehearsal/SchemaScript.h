#pragma once

#include "Schema.h"
#include "emulator/storage/DumpDialect.h"

#include <vector>

namespace dbu::rehearsal {

// One statement that recreates an object of a schema in the stand-in's
// dump dialect.
struct ScriptStatement {
    QString objectType;  // TABLE, CONSTRAINT, INDEX, SEQUENCE, TRIGGER
    QString object;
    QString table;       // the table it belongs to (the sequence's own name for a sequence)
    QString text;        // without the ending ';' or '/'
    bool block = false;  // a PL/SQL block: ends with a line holding only '/'
};

// An object of the live schema that a snapshot does not hold, and why.
struct NotHeld {
    QString objectType;
    QString object;
    QString reason;
    QString table;  // the table it belongs to; empty for an object of its own
};

struct SchemaScript {
    // Tables (parents before the tables that refer to them), each key on an
    // index that was there before it after that index, the other unique and
    // check constraints, foreign keys, indexes, sequences, triggers.
    std::vector<ScriptStatement> statements;
    std::vector<NotHeld> notHeld;
};

SchemaScript schemaScript(const Schema &schema);

// A name between double quotes, as every statement of a snapshot writes it,
// and a text as a string literal: the dump's own dialect.
using emulator::quotedName;
using emulator::stringLiteral;

} // namespace dbu::rehearsal
