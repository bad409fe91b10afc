// Cuts a script into statements as SQL*Plus reads one: ';' ends a statement,
// a line holding only '/' ends a PL/SQL block, comments are dropped.

#include "emulator/sql/ScriptReader.h"

#include "emulator/sql/Parser.h"

namespace dbu::emulator {

bool ScriptReader::next(std::vector<Token> &tokens)
{
    tokens.clear();
    m_block = false;
    for (;;) {
        tokens.push_back(m_lexer.next());
        const Token &t = tokens.back();
        if (tokens.size() <= 4)
            m_block = startsTrigger(tokens, 0);
        if (t.kind == Token::End || (m_block ? t.kind == Token::BlockEnd : t.is(tk::Semicolon)))
            break;
        if (t.kind == Token::BlockEnd && tokens.size() == 1)
            tokens.clear();
    }
    return !(tokens.size() == 1 && tokens[0].kind == Token::End);
}

QString ScriptReader::text(const std::vector<Token> &tokens) const
{
    const qsizetype from = tokens.front().offset;
    return m_text.mid(from, tokens.back().offset - from).trimmed();
}

} // namespace dbu::emulator
