#pragma once

#include "emulator/sql/Lexer.h"

#include <vector>

namespace dbu::emulator {

// Cuts a script into statements as SQL*Plus-style scripts are written: a
// statement ends with ';', a PL/SQL block (a trigger) with a line holding
// only '/'; comments are dropped. A stray '/' line runs nothing.
class ScriptReader {
public:
    explicit ScriptReader(const QString &text) : m_text(text), m_lexer(text, true) {}

    // The next statement's tokens, ending with its terminator: ';', the '/'
    // line, or End when the script stops before one. False at the end of the
    // script. Throws DbError from the lexer; line() then names the fault.
    bool next(std::vector<Token> &tokens);
    // True when the statement last read is a PL/SQL block.
    bool block() const { return m_block; }
    // The statement's text without its terminator.
    QString text(const std::vector<Token> &tokens) const;
    int line() const { return m_lexer.line(); }

private:
    const QString &m_text;
    Lexer m_lexer;
    bool m_block = false;
};

} // namespace dbu::emulator
