#include "emulator/session/ConsoleInput.h"

#include "emulator/OracleErrors.h"
#include "emulator/sql/Parser.h"
#include "engine/DbError.h"

#include <algorithm>

namespace dbu::emulator {

namespace {

// The length of the UTF-8 sequence that starts `bytes`, 0 when none does:
// no stray continuation byte, overlong form, surrogate or number past
// U+10FFFF.
qsizetype utf8Length(QByteArrayView bytes)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || bytes.size() < length)
        return 0;
    for (qsizetype i = 1; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    const unsigned char second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;
    return length;
}

} // namespace

void ConsoleInput::addLine(QByteArrayView line)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype n = utf8Length(line.sliced(i));
        if (n > 0) {
            i += n;
            continue;
        }
        m_text += QString::fromUtf8(line.sliced(from, i - from));
        m_undecodable.push_back(m_text.size());
        m_text += QChar::ReplacementCharacter;
        from = ++i;
    }
    m_text += QString::fromUtf8(line.sliced(from));
}

void ConsoleInput::restart(qsizetype cut)
{
    m_text.remove(0, cut);
    std::erase_if(m_undecodable, [&](qsizetype at) { return at < cut; });
    for (qsizetype &at : m_undecodable)
        at -= cut;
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
        const qsizetype end = t.offset + t.length;
        if (!m_refused && std::any_of(m_undecodable.begin(), m_undecodable.end(),
                                      [&](qsizetype at) { return at >= p.first.offset && at < end; }))
            m_refused = ora::invalidCharacter().message();
        if (m_refused) {
            p.kind = Piece::Refused;
            p.error = *m_refused;
        }
        const bool empty = m_head.size() == 1 && !m_refused;  // a lone ';'
        restart(end);
        if (!empty)
            return p;
    }
}

} // namespace dbu::emulator
