#include "emulator/session/ConsoleInput.h"

#include "emulator/sql/Parser.h"
#include "engine/DbError.h"

namespace dbu::emulator {

void ConsoleInput::restart(qsizetype cut)
{
    m_text.remove(0, cut);
    m_lexer.emplace(m_text, true);
    m_lexer->setMoreInput(true);
    m_head.clear();
    m_block = false;
    m_refused.reset();
}

void ConsoleInput::endInput() { m_ended = true; }

bool ConsoleInput::idle() const { return m_head.empty() && !m_refused && !m_lexer->incomplete(); }

std::optional<ConsoleInput::Piece> ConsoleInput::next()
{
    if (m_tooLong)
        return std::nullopt;
    for (;;) {
        Token t;
        try {
            t = m_lexer->next();
        } catch (const DbError &e) {
            // The statement fails with it; reading goes on to its end.
            if (!m_refused)
                m_refused = e.message();
            continue;
        }
        // The text before a statement's start was cut off: offsets count
        // from it.
        if ((t.kind == Token::End ? m_text.size() : t.offset) > maxStatementChars) {
            m_tooLong = true;
            Piece p;
            p.kind = Piece::TooLong;
            p.error = QStringLiteral("not run: the statement is longer than %1 MB, more than the stand-in parses; "
                                     "the rest of the input is not read")
                          .arg(maxStatementChars >> 20);
            return p;
        }
        if (t.kind == Token::End) {
            if (!m_ended || (m_head.empty() && !m_refused && !m_lexer->incomplete()))
                return std::nullopt;
            Piece p;
            p.kind = Piece::Unfinished;
            const bool comment = m_head.empty() && !m_refused && m_text.trimmed().startsWith(QLatin1String("/*"));
            p.error = comment ? QStringLiteral("not run: the input ended inside a comment")
                              : QStringLiteral("not run: the input ended before the statement's `;` (or `/`)");
            restart(m_text.size());
            return p;
        }
        if (t.kind == Token::BlockEnd && m_head.empty() && !m_refused) {
            restart(t.offset + t.length);  // a stray '/' runs nothing
            continue;
        }
        if (m_head.size() < 4) {
            m_head.push_back(t);
            m_block = startsTrigger(m_head, 0);
        }
        if (!(m_block ? t.kind == Token::BlockEnd : t.is(tk::Semicolon)))
            continue;
        Piece p;
        p.first = m_head.front();
        p.text = m_text.mid(p.first.offset, t.offset - p.first.offset).trimmed();
        if (m_refused) {
            p.kind = Piece::Refused;
            p.error = *m_refused;
        }
        const bool empty = m_head.size() == 1 && !m_refused;  // a lone ';'
        restart(t.offset + t.length);
        if (!empty)
            return p;
    }
}

} // namespace dbu::emulator
