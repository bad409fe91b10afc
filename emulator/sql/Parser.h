#pragma once

#include "emulator/sql/Ast.h"
#include "emulator/sql/Lexer.h"

#include <QString>

#include <vector>

namespace dbu::emulator {

// Parses one statement as a client sends it: the whole text, without a
// terminating ';' (a trigger's PL/SQL block keeps its own "END;").
// Throws DbError with Oracle's parse error on anything outside the grammar.
Statement parseStatement(const QString &text);

// Parses the tokens [begin, end) of a script; `end` is the position of the
// statement's terminator (';', a '/' line or the end of the text).
Statement parseTokens(const QString &source, const std::vector<Token> &tokens, std::size_t begin,
                      std::size_t end);

// Parses a condition on its own, as a CHECK constraint keeps it.
ExprPtr parseCondition(const QString &text);

// True when the tokens from `begin` open a CREATE [OR REPLACE] TRIGGER.
bool startsTrigger(const std::vector<Token> &tokens, std::size_t begin);

} // namespace dbu::emulator
