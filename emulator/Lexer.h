#pragma once

#include <QString>

#include <vector>

namespace dbu::emulator {

struct Token {
    enum Kind {
        Word,         // unquoted identifier or keyword, upper-cased in `text`
        QuotedName,   // "Name": exact text
        String,       // 'text' with '' undone
        Number,       // digits with an optional point and exponent
        Symbol,       // ( ) , ; . * = < > <= >= <> != + - / || :=
        Parameter,    // :NAME (trigger bodies)
        BlockEnd,     // a script line holding only '/'
        End
    };
    Kind kind = End;
    QString text;
    qsizetype offset = 0;  // in the source text
    qsizetype length = 0;
    int line = 1;

    bool isWord(const char *word) const { return kind == Word && text == QLatin1String(word); }
    bool isSymbol(const char *symbol) const { return kind == Symbol && text == QLatin1String(symbol); }
};

// Reads tokens one at a time, so a large script never needs all its tokens
// at once. Errors as for tokenize().
class Lexer {
public:
    Lexer(const QString &text, bool scriptMode) : m_s(text), m_script(scriptMode) {}
    Token next();
    int line() const { return m_line; }

    // For a text that grows as input arrives (whole lines at a time): a
    // quote or comment still open at the text's end is not an error, next()
    // returns End before it, incomplete() is true, and it is read again once
    // more text is there.
    void setMoreInput(bool more) { m_more = more; }
    bool incomplete() const { return m_incomplete; }

private:
    const QString &m_s;
    bool m_script;
    bool m_more = false;
    bool m_incomplete = false;
    qsizetype m_i = 0;
    int m_line = 1;
};

// Splits SQL text into tokens; comments and blanks are dropped. In script
// mode a line that holds only '/' becomes a BlockEnd token. Throws DbError
// (ORA-01756, ORA-00911) on an unclosed quote or a stray character; the
// Lexer's next() then goes on after that character.
// `errorLine`, when given, receives the line of the fault.
std::vector<Token> tokenize(const QString &text, bool scriptMode = false, int *errorLine = nullptr);

// Oracle's reserved words: never an identifier unless quoted.
bool isReservedWord(const QString &upperWord);

} // namespace dbu::emulator
