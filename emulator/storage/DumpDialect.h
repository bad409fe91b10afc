#pragma once

// The dialect of a dump, written in one place: the stand-in's own dump and
// the rehearsal's snapshot spell names, literals, storage clauses, indexes
// and the database and user lines with these, so the two never drift apart.

#include "emulator/sql/Ast.h"
#include "emulator/values/CharacterSet.h"

#include <QString>
#include <QStringList>

namespace dbu::emulator {

// How a writer spells a name: sqlName or quotedName.
using NameWriter = QString (*)(const QString &);

// Bare when Oracle reads it back unchanged, else between double quotes.
QString sqlName(const QString &name);
// Always between double quotes: a name exactly as the live database spells it.
QString quotedName(const QString &name);
// A text as a string literal.
QString stringLiteral(const QString &text);

// Names separated by "," with no blank.
QString nameList(const QStringList &names, NameWriter name);

// " TABLESPACE x STORAGE (INITIAL 64K ... MAXEXTENTS UNLIMITED) LOGGING": the
// parts given, sizes in K or M where they divide, or empty.
QString storageClause(const StorageSpec &storage, NameWriter name);

// "CREATE [UNIQUE |BITMAP ]INDEX name ON table(keys)", without the ";".
QString createIndexStatement(const QString &kind, const QString &name, const QString &table, const QStringList &keys);

// The database's character sets, as the first statement of a dump; empty
// for the stand-in's defaults (AL32UTF8 and AL16UTF16).
QString createDatabaseLine(const CharacterSet &set, const CharacterSet &national);

// "CREATE USER name IDENTIFIED BY password;" with the password quoted where
// it must be.
QString createUserLine(const QString &userName, const QString &password);

} // namespace dbu::emulator
