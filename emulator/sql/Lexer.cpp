// The stand-in's lexer: small scanners, one per kind of token, and every
// keyword and symbol a code of its own, so the parser compares codes.

#include "emulator/sql/Lexer.h"

#include "emulator/OracleErrors.h"

#include <array>
#include <iterator>
#include <string_view>

namespace dbu::emulator {

namespace {

struct Keyword {
    tk::Code code;
    std::string_view text;
    bool reserved;  // Oracle's: never an identifier unless quoted
};

constexpr Keyword keywords[] = {
    {tk::Access, "ACCESS", true}, {tk::Add, "ADD", true}, {tk::All, "ALL", true}, {tk::Alter, "ALTER", true},
    {tk::And, "AND", true}, {tk::Any, "ANY", true}, {tk::As, "AS", true}, {tk::Asc, "ASC", true},
    {tk::Audit, "AUDIT", true}, {tk::Before, "BEFORE", false}, {tk::Begin, "BEGIN", false},
    {tk::Between, "BETWEEN", true}, {tk::Blob, "BLOB", false}, {tk::By, "BY", true}, {tk::Byte, "BYTE", false},
    {tk::Cache, "CACHE", false}, {tk::Cascade, "CASCADE", false}, {tk::Case, "CASE", false},
    {tk::Char, "CHAR", true}, {tk::Character, "CHARACTER", false}, {tk::Check, "CHECK", true},
    {tk::Clob, "CLOB", false}, {tk::Cluster, "CLUSTER", true}, {tk::Column, "COLUMN", true},
    {tk::Comment, "COMMENT", true}, {tk::Commit, "COMMIT", false}, {tk::Compress, "COMPRESS", true},
    {tk::Connect, "CONNECT", true}, {tk::Constraint, "CONSTRAINT", false}, {tk::Constraints, "CONSTRAINTS", false},
    {tk::Count, "COUNT", false}, {tk::Create, "CREATE", true}, {tk::Current, "CURRENT", true},
    {tk::Currval, "CURRVAL", false}, {tk::Cycle, "CYCLE", false}, {tk::Database, "DATABASE", false},
    {tk::Date, "DATE", true}, {tk::Dec, "DEC", false}, {tk::Decimal, "DECIMAL", true},
    {tk::Declare, "DECLARE", false}, {tk::Default, "DEFAULT", true}, {tk::Delete, "DELETE", true},
    {tk::Desc, "DESC", true}, {tk::Distinct, "DISTINCT", true}, {tk::Double, "DOUBLE", false},
    {tk::Drop, "DROP", true}, {tk::Dual, "DUAL", false}, {tk::Each, "EACH", false}, {tk::Else, "ELSE", true},
    {tk::End, "END", false}, {tk::Escape, "ESCAPE", false}, {tk::Exclusive, "EXCLUSIVE", true},
    {tk::Exists, "EXISTS", true}, {tk::File, "FILE", true}, {tk::Float, "FLOAT", true}, {tk::For, "FOR", true},
    {tk::Foreign, "FOREIGN", false}, {tk::From, "FROM", true}, {tk::G, "G", false}, {tk::Grant, "GRANT", true},
    {tk::Group, "GROUP", true}, {tk::Having, "HAVING", true}, {tk::Identified, "IDENTIFIED", true},
    {tk::Immediate, "IMMEDIATE", true}, {tk::In, "IN", true}, {tk::Increment, "INCREMENT", true},
    {tk::Index, "INDEX", true}, {tk::Initial, "INITIAL", true}, {tk::Insert, "INSERT", true},
    {tk::Int, "INT", false}, {tk::Integer, "INTEGER", true}, {tk::Intersect, "INTERSECT", true},
    {tk::Into, "INTO", true}, {tk::Is, "IS", true}, {tk::K, "K", false}, {tk::Key, "KEY", false},
    {tk::Level, "LEVEL", true}, {tk::Like, "LIKE", true}, {tk::Lock, "LOCK", true}, {tk::Logging, "LOGGING", false},
    {tk::Long, "LONG", true}, {tk::M, "M", false}, {tk::Max, "MAX", false}, {tk::Maxextents, "MAXEXTENTS", true},
    {tk::Maxvalue, "MAXVALUE", false}, {tk::Min, "MIN", false}, {tk::Minextents, "MINEXTENTS", false},
    {tk::Minus, "MINUS", true}, {tk::Minvalue, "MINVALUE", false}, {tk::Mlslabel, "MLSLABEL", true},
    {tk::Mode, "MODE", true}, {tk::Modify, "MODIFY", true}, {tk::National, "NATIONAL", false},
    {tk::Nchar, "NCHAR", false}, {tk::Nclob, "NCLOB", false}, {tk::Next, "NEXT", false},
    {tk::Nextval, "NEXTVAL", false}, {tk::NlsDateFormat, "NLS_DATE_FORMAT", false},
    {tk::NlsLengthSemantics, "NLS_LENGTH_SEMANTICS", false}, {tk::Noaudit, "NOAUDIT", true},
    {tk::Nocache, "NOCACHE", false}, {tk::Nocompress, "NOCOMPRESS", true}, {tk::Nocycle, "NOCYCLE", false},
    {tk::Nologging, "NOLOGGING", false}, {tk::Nomaxvalue, "NOMAXVALUE", false},
    {tk::Nominvalue, "NOMINVALUE", false}, {tk::Noorder, "NOORDER", false}, {tk::Not, "NOT", true},
    {tk::Nowait, "NOWAIT", true}, {tk::Null, "NULL", true}, {tk::Number, "NUMBER", true},
    {tk::Numeric, "NUMERIC", false}, {tk::Nvarchar2, "NVARCHAR2", false}, {tk::Of, "OF", true},
    {tk::Offline, "OFFLINE", true}, {tk::On, "ON", true}, {tk::Online, "ONLINE", true}, {tk::Option, "OPTION", true},
    {tk::Or, "OR", true}, {tk::Order, "ORDER", true}, {tk::Pctfree, "PCTFREE", true},
    {tk::Pctincrease, "PCTINCREASE", false}, {tk::Precision, "PRECISION", false}, {tk::Primary, "PRIMARY", false},
    {tk::Prior, "PRIOR", true}, {tk::Privileges, "PRIVILEGES", true}, {tk::Public, "PUBLIC", true},
    {tk::Purge, "PURGE", false}, {tk::Raw, "RAW", true}, {tk::Real, "REAL", false},
    {tk::References, "REFERENCES", false}, {tk::Rename, "RENAME", true}, {tk::Replace, "REPLACE", false},
    {tk::Resource, "RESOURCE", true}, {tk::Restart, "RESTART", false}, {tk::Revoke, "REVOKE", true}, {tk::Rollback, "ROLLBACK", false},
    {tk::Row, "ROW", true}, {tk::Rowid, "ROWID", true}, {tk::Rownum, "ROWNUM", true}, {tk::Rows, "ROWS", true},
    {tk::Select, "SELECT", true}, {tk::Sequence, "SEQUENCE", false}, {tk::Session, "SESSION", true},
    {tk::Sessiontimezone, "SESSIONTIMEZONE", false}, {tk::Set, "SET", true}, {tk::Share, "SHARE", true},
    {tk::Size, "SIZE", true}, {tk::Smallint, "SMALLINT", true}, {tk::Start, "START", true},
    {tk::Storage, "STORAGE", false}, {tk::Successful, "SUCCESSFUL", true}, {tk::Sum, "SUM", false},
    {tk::Synonym, "SYNONYM", true}, {tk::Sysdate, "SYSDATE", true}, {tk::Table, "TABLE", true},
    {tk::Tablespace, "TABLESPACE", false}, {tk::Temporary, "TEMPORARY", false}, {tk::Then, "THEN", true},
    {tk::Timestamp, "TIMESTAMP", false}, {tk::TimeZone, "TIME_ZONE", false}, {tk::To, "TO", true},
    {tk::Trigger, "TRIGGER", true}, {tk::Uid, "UID", true}, {tk::Union, "UNION", true}, {tk::Unique, "UNIQUE", true},
    {tk::Unlimited, "UNLIMITED", false}, {tk::Update, "UPDATE", true}, {tk::User, "USER", true},
    {tk::Validate, "VALIDATE", true}, {tk::Values, "VALUES", true}, {tk::Varchar, "VARCHAR", true},
    {tk::Varchar2, "VARCHAR2", true}, {tk::View, "VIEW", true}, {tk::When, "WHEN", false},
    {tk::Whenever, "WHENEVER", true}, {tk::Where, "WHERE", true}, {tk::With, "WITH", true},
    {tk::Work, "WORK", false},
};

constexpr std::size_t longestKeyword = 20;

constexpr bool inCodeOrder()
{
    for (std::size_t i = 0; i < std::size(keywords); ++i) {
        if (std::size_t(keywords[i].code) != std::size_t(tk::Access) + i)
            return false;
        if (i > 0 && !(keywords[i - 1].text < keywords[i].text))
            return false;
        if (keywords[i].text.size() > longestKeyword)
            return false;
    }
    return std::size(keywords) == std::size_t(tk::CodeCount - tk::Access);
}
static_assert(inCodeOrder(), "one keyword per code, in the order of the codes and of their texts");

struct SymbolSpelling {
    char first, second;  // second: 0 for a single character
    tk::Code code;
};

// Two characters before one, so that "<=" is never "<" and "=".
constexpr SymbolSpelling symbols[] = {
    {'<', '=', tk::LessOrEqual}, {'>', '=', tk::GreaterOrEqual}, {'<', '>', tk::NotEqualSign},
    {'!', '=', tk::NotEqualSign}, {'|', '|', tk::Concat}, {':', '=', tk::Assign},
    {'(', 0, tk::LeftParen}, {')', 0, tk::RightParen}, {',', 0, tk::Comma}, {';', 0, tk::Semicolon},
    {'.', 0, tk::Period}, {'*', 0, tk::Asterisk}, {'=', 0, tk::EqualSign}, {'<', 0, tk::LessThan},
    {'>', 0, tk::GreaterThan}, {'+', 0, tk::PlusSign}, {'-', 0, tk::MinusSign}, {'/', 0, tk::Slash},
};

// An unquoted name begins with a letter; '_', '$' and '#' may follow.
bool isNameStart(QChar c) { return c.isLetter(); }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// True when the '/' at `pos` is the only visible character of its line.
bool aloneOnLine(const QString &s, qsizetype pos)
{
    for (qsizetype i = pos - 1; i >= 0 && s[i] != u'\n'; --i)
        if (!s[i].isSpace())
            return false;
    for (qsizetype i = pos + 1; i < s.size() && s[i] != u'\n'; ++i)
        if (!s[i].isSpace())
            return false;
    return true;
}

// The character that closes a q'...' quote opened with `open`.
QChar closingOf(QChar open)
{
    switch (open.unicode()) {
    case u'[': return u']';
    case u'{': return u'}';
    case u'(': return u')';
    case u'<': return u'>';
    default: return open;
    }
}

// A dump's every word is looked up, so keywords sit in an open hash on
// their length and outer letters: one or two probes, one comparison.
constexpr std::size_t keywordSlots = 512;

constexpr std::size_t keywordSlot(std::size_t length, char16_t first, char16_t last)
{
    return (length * 61 + std::size_t(first) * 7 + std::size_t(last) * 31) % keywordSlots;
}

constexpr std::array<tk::Code, keywordSlots> byHash = [] {
    std::array<tk::Code, keywordSlots> a{};
    for (const Keyword &k : keywords) {
        std::size_t at = keywordSlot(k.text.size(), char16_t(k.text.front()), char16_t(k.text.back()));
        while (a[at] != tk::None)
            at = (at + 1) % keywordSlots;
        a[at] = k.code;
    }
    return a;
}();

} // namespace

tk::Code keywordCode(QStringView upperWord)
{
    const auto length = std::size_t(upperWord.size());
    if (length == 0 || length > longestKeyword)
        return tk::None;
    for (std::size_t at = keywordSlot(length, upperWord.front().unicode(), upperWord.back().unicode());
         byHash[at] != tk::None; at = (at + 1) % keywordSlots) {
        const std::string_view text = keywords[byHash[at] - tk::Access].text;
        if (text.size() == length && upperWord == QLatin1String(text.data(), qsizetype(length)))
            return byHash[at];
    }
    return tk::None;
}

bool isReserved(tk::Code code)
{
    return code >= tk::Access && code < tk::CodeCount && keywords[code - tk::Access].reserved;
}

bool isReservedWord(QStringView w) { return isReserved(keywordCode(w)); }

Token Lexer::make(Token::Kind kind, tk::Code code, QString text) const
{
    Token t;
    t.kind = kind;
    t.code = code;
    t.text = std::move(text);
    t.offset = m_start;
    t.length = m_i - m_start;
    t.line = m_startLine;
    return t;
}

Token Lexer::end() const
{
    Token t;
    t.offset = m_s.size();
    t.line = m_line;
    return t;
}

// A token cut off by the end of a text that goes on later: read again.
Token Lexer::cutOff()
{
    m_i = m_start;
    m_line = m_startLine;
    m_incomplete = true;
    return end();
}

Token Lexer::next()
{
    m_incomplete = false;
    if (!skipBlanksAndComments())
        return cutOff();
    if (m_i >= m_s.size())
        return end();
    const QChar c = m_s[m_i];
    if (m_script && c == u'/' && aloneOnLine(m_s, m_i))
        return blockEnd();
    if ((c == u'q' || c == u'Q') && m_i + 2 < m_s.size() && m_s[m_i + 1] == u'\'')
        return alternativeQuote();
    if (c == u'\'' || c == u'"' || ((c == u'N' || c == u'n') && at(m_i + 1, u'\'')))
        return quoted();
    if (isDigit(c) || (c == u'.' && m_i + 1 < m_s.size() && isDigit(m_s[m_i + 1])))
        return number();
    if (isNameStart(c))
        return word();
    if (c == u':' && m_i + 1 < m_s.size() && isNameStart(m_s[m_i + 1]))
        return parameter();
    return symbol();
}

// False on a comment still open at the end of a text that goes on later;
// m_start is then where it began. A comment never closed ends the text.
bool Lexer::skipBlanksAndComments()
{
    const QString &s = m_s;
    const qsizetype n = s.size();
    qsizetype i = m_i;
    int line = m_line;
    bool cut = false;
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\n') {
            ++line;
            ++i;
        } else if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype from = i;
            const int fromLine = line;
            i += 2;
            while (i < n && !(s[i] == u'*' && i + 1 < n && s[i + 1] == u'/')) {
                if (s[i] == u'\n')
                    ++line;
                ++i;
            }
            if (i >= n && m_more) {
                i = from;
                line = fromLine;
                cut = true;
                break;
            }
            i = qMin(n, i + 2);
        } else {
            break;
        }
    }
    m_i = m_start = i;
    m_line = m_startLine = line;
    return !cut;
}

Token Lexer::blockEnd()
{
    ++m_i;
    return make(Token::BlockEnd, tk::None, QStringLiteral("/"));
}

// q'[...]' quotes with a delimiter of its own (a bracket closes with its pair).
Token Lexer::alternativeQuote()
{
    const QString &s = m_s;
    const QChar close = closingOf(s[m_i + 2]);
    const qsizetype from = m_i + 3;
    qsizetype end = from;
    while (end + 1 < s.size() && !(s[end] == close && s[end + 1] == u'\''))
        ++end;
    if (end + 1 >= s.size()) {
        if (m_more)
            return cutOff();
        throw ora::unterminatedString();
    }
    QString text = s.mid(from, end - from);
    m_line += static_cast<int>(text.count(u'\n'));
    m_i = end + 2;
    return make(Token::String, tk::None, std::move(text));
}

// 'text' with '' for a quote, "Name", and national literals N'...', plain
// texts here.
Token Lexer::quoted()
{
    const QString &s = m_s;
    const qsizetype n = s.size();
    if (s[m_i] != u'\'' && s[m_i] != u'"')
        ++m_i;
    const QChar quote = s[m_i];
    QString text;
    qsizetype runStart = ++m_i;
    for (;;) {
        if (m_i >= n) {
            if (m_more)
                return cutOff();
            m_line = m_startLine;
            throw quote == u'\'' ? ora::unterminatedString() : ora::missingDoubleQuote();
        }
        if (s[m_i] == quote) {
            text += QStringView(s).mid(runStart, m_i - runStart);
            if (quote == u'\'' && at(m_i + 1, u'\'')) {
                text += quote;
                m_i += 2;
                runStart = m_i;
                continue;
            }
            ++m_i;
            break;
        }
        if (s[m_i] == u'\n')
            ++m_line;
        ++m_i;
    }
    if (quote == u'"' && text.isEmpty())
        throw ora::zeroLengthIdentifier();
    return make(quote == u'\'' ? Token::String : Token::QuotedName, tk::None, std::move(text));
}

// Digits with an optional point and exponent; an 'e' without digits after
// it is the next token's.
Token Lexer::number()
{
    const QString &s = m_s;
    const qsizetype n = s.size();
    auto digits = [&] {
        while (m_i < n && isDigit(s[m_i]))
            ++m_i;
    };
    digits();
    if (at(m_i, u'.')) {
        ++m_i;
        digits();
    }
    if (at(m_i, u'e') || at(m_i, u'E')) {
        qsizetype j = m_i + 1;
        if (at(j, u'+') || at(j, u'-'))
            ++j;
        if (j < n && isDigit(s[j])) {
            m_i = j;
            digits();
        }
    }
    return make(Token::Number, tk::None, s.mid(m_start, m_i - m_start));
}

Token Lexer::word()
{
    const QString &s = m_s;
    const qsizetype n = s.size();
    qsizetype i = m_i;
    bool lower = false;
    while (i < n && isNameChar(s[i])) {
        lower = lower || s[i].isLower();
        ++i;
    }
    m_i = i;
    QString text = s.mid(m_start, i - m_start);
    if (lower)
        text = text.toUpper();
    const tk::Code code = keywordCode(text);
    return make(Token::Word, code, std::move(text));
}

Token Lexer::parameter()
{
    ++m_i;
    while (m_i < m_s.size() && isNameChar(m_s[m_i]))
        ++m_i;
    return make(Token::Parameter, tk::None, m_s.mid(m_start + 1, m_i - m_start - 1).toUpper());
}

Token Lexer::symbol()
{
    const QChar c = m_s[m_i];
    for (const SymbolSpelling &sym : symbols) {
        if (c != QLatin1Char(sym.first) || (sym.second && !at(m_i + 1, char16_t(sym.second))))
            continue;
        m_i += sym.second ? 2 : 1;
        return make(Token::Symbol, sym.code, QString());
    }
    ++m_i;
    throw ora::invalidCharacter();
}

std::vector<Token> tokenize(const QString &s)
{
    Lexer lexer(s, false);
    std::vector<Token> out;
    for (;;) {
        out.push_back(lexer.next());
        if (out.back().kind == Token::End)
            return out;
    }
}

} // namespace dbu::emulator
