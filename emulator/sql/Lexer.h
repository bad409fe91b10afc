#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace dbu::emulator {

// What a token is, found once by the lexer so that the parser compares
// codes, not texts: every symbol and every keyword has one of its own. A
// word that is no keyword, a quoted name, a literal and a parameter have
// None and keep their text.
namespace tk {
enum Code : std::uint8_t {
    None,
    // Symbols.
    LeftParen, RightParen, Comma, Semicolon, Period, Asterisk, EqualSign,
    NotEqualSign,  // <> and !=
    LessThan, GreaterThan, LessOrEqual, GreaterOrEqual, PlusSign, MinusSign, Slash,
    Concat,        // ||
    Assign,        // :=
    // Keywords, reserved or not, in the order of their texts.
    Access, Add, All, Alter, And, Any, As, Asc, Audit, Before, Begin, Between, Blob, By, Byte, Cache, Cascade, Case,
    Char, Character, Check, Clob, Cluster, Column, Comment, Commit, Compress, Connect, Constraint, Constraints, Count,
    Create, Current, Currval, Cycle, Database, Date, Dec, Decimal, Declare, Default, Delete, Desc, Distinct, Double,
    Drop, Dual, Each, Else, End, Escape, Exclusive, Exists, File, Float, For, Foreign, From, G, Grant, Group, Having,
    Identified, Immediate, In, Increment, Index, Initial, Insert, Int, Integer, Intersect, Into, Is, K, Key, Level,
    Like, Lock, Logging, Long, M, Max, Maxextents, Maxvalue, Min, Minextents, Minus, Minvalue, Mlslabel, Mode, Modify,
    National, Nchar, Nclob, Next, Nextval, NlsDateFormat, NlsLengthSemantics, Noaudit, Nocache, Nocompress, Nocycle, Nologging, Nomaxvalue,
    Nominvalue, Noorder, Not, Nowait, Null, Number, Numeric, Nvarchar2, Of, Offline, On, Online, Option, Or, Order,
    Pctfree, Pctincrease, Precision, Primary, Prior, Privileges, Public, Purge, Raw, Real, References, Rename, Replace,
    Resource, Restart, Revoke, Rollback, Row, Rowid, Rownum, Rows, Select, Sequence, Session, Sessiontimezone, Set, Share, Size,
    Smallint, Start, Storage, Successful, Sum, Synonym, Sysdate, Table, Tablespace, Temporary, Then, Timestamp,
    TimeZone, To, Trigger, Uid, Union, Unique, Unlimited, Update, User, Validate, Values, Varchar, Varchar2, View,
    When, Whenever, Where, With, Work,
    CodeCount
};
} // namespace tk

struct Token {
    enum Kind : std::uint8_t {
        Word,         // unquoted identifier or keyword, upper-cased in `text`
        QuotedName,   // "Name": exact text
        String,       // 'text' with '' undone
        Number,       // digits with an optional point and exponent
        Symbol,       // ( ) , ; . * = < > <= >= <> != + - / || :=
        Parameter,    // :NAME (trigger bodies), upper-cased without the colon
        BlockEnd,     // a script line holding only '/'
        End
    };
    Kind kind = End;
    tk::Code code = tk::None;  // a symbol's, or an unquoted keyword's
    QString text;              // empty for a symbol: its code says it all
    qsizetype offset = 0;  // in the source text
    qsizetype length = 0;
    int line = 1;

    bool is(tk::Code c) const { return code == c; }
};

// Reads tokens one at a time, so a large script never needs all its tokens
// at once. Throws DbError (ORA-01756, ORA-00911, ...) on an unclosed quote
// or a stray character; next() then goes on after that character.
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
    // One scanner per kind of token; each starts at m_i, on the token's
    // first character, and leaves m_i after its last.
    bool skipBlanksAndComments();
    Token blockEnd();
    Token alternativeQuote();
    Token quoted();
    Token number();
    Token word();
    Token parameter();
    Token symbol();

    Token make(Token::Kind kind, tk::Code code, QString text) const;
    Token end() const;
    Token cutOff();
    bool at(qsizetype i, char16_t c) const { return i < m_s.size() && m_s[i] == c; }

    const QString &m_s;
    bool m_script;
    bool m_more = false;
    bool m_incomplete = false;
    qsizetype m_i = 0;
    int m_line = 1;
    qsizetype m_start = 0;  // of the token being read
    int m_startLine = 1;
};

// Splits SQL text into tokens; comments and blanks are dropped. Errors as
// for Lexer::next().
std::vector<Token> tokenize(const QString &text);

// The keyword spelled `upperWord`, None when it is none.
tk::Code keywordCode(QStringView upperWord);
// Oracle's reserved words: never an identifier unless quoted.
bool isReserved(tk::Code code);
bool isReservedWord(QStringView upperWord);

} // namespace dbu::emulator
