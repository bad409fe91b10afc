#pragma once

#include "emulator/sql/Lexer.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace dbu::emulator {

// Cuts the console's input into statements as its lines arrive, so that each
// runs as soon as it is complete: a statement ends with ';', a PL/SQL block
// (a trigger) with a line holding only '/'; comments are dropped. Holds only
// the statement being read.
class ConsoleInput {
public:
    // Past this a statement is refused unread: more than the parser is meant
    // for, and its tokens would take many times its size.
    static constexpr qsizetype maxStatementChars = qsizetype{1} << 20;

    struct Piece {
        enum Kind {
            Statement,   // complete: run it
            Refused,     // a character the lexer refuses; `error` says which
            Unfinished,  // the input ended inside it
            TooLong      // past maxStatementChars; the input is read no further
        };
        Kind kind = Statement;
        QString text;    // without its terminator
        Token first;     // its first token
        QString error;
    };

    ConsoleInput() { restart(); }
    ConsoleInput(const ConsoleInput &) = delete;
    ConsoleInput &operator=(const ConsoleInput &) = delete;

    // One line of input as its bytes, with its line end. Bytes that are not
    // UTF-8 fail the statement they stand in (ORA-00911), inside a quoted
    // text as outside one, instead of being kept as a replacement character.
    void addLine(QByteArrayView line);
    // No more input: what is left comes out as Unfinished.
    void endInput();
    // The next piece; nullopt until more input completes one.
    std::optional<Piece> next();
    // True when no statement has begun: the next line starts one.
    bool idle() const;

private:
    void restart(qsizetype cut = 0);

    QString m_text;  // the statement being read, from its start
    std::vector<qsizetype> m_undecodable;  // where in m_text bytes that are not UTF-8 stood
    std::optional<Lexer> m_lexer;
    std::vector<Token> m_head;  // its first tokens, which tell a block
    bool m_block = false;
    bool m_ended = false;
    bool m_tooLong = false;
    std::optional<QString> m_refused;
};

} // namespace dbu::emulator
