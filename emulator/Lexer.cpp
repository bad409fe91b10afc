#include "Lexer.h"

#include "OracleErrors.h"

#include <QSet>

namespace dbu::emulator {

namespace {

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

} // namespace

bool isReservedWord(const QString &w)
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char *r :
             {"ACCESS", "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "AUDIT", "BETWEEN", "BY", "CHAR", "CHECK",
              "CLUSTER", "COLUMN", "COMMENT", "COMPRESS", "CONNECT", "CREATE", "CURRENT", "DATE", "DECIMAL",
              "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "EXCLUSIVE", "EXISTS", "FILE", "FLOAT",
              "FOR", "FROM", "GRANT", "GROUP", "HAVING", "IDENTIFIED", "IMMEDIATE", "IN", "INCREMENT", "INDEX",
              "INITIAL", "INSERT", "INTEGER", "INTERSECT", "INTO", "IS", "LEVEL", "LIKE", "LOCK", "LONG",
              "MAXEXTENTS", "MINUS", "MLSLABEL", "MODE", "MODIFY", "NOAUDIT", "NOCOMPRESS", "NOT", "NOWAIT",
              "NULL", "NUMBER", "OF", "OFFLINE", "ON", "ONLINE", "OPTION", "OR", "ORDER", "PCTFREE", "PRIOR",
              "PRIVILEGES", "PUBLIC", "RAW", "RENAME", "RESOURCE", "REVOKE", "ROW", "ROWID", "ROWNUM", "ROWS",
              "SELECT", "SESSION", "SET", "SHARE", "SIZE", "SMALLINT", "START", "SUCCESSFUL", "SYNONYM",
              "SYSDATE", "TABLE", "THEN", "TO", "TRIGGER", "UID", "UNION", "UNIQUE", "UPDATE", "USER", "VALIDATE",
              "VALUES", "VARCHAR", "VARCHAR2", "VIEW", "WHENEVER", "WHERE", "WITH"})
            s.insert(QString::fromLatin1(r));
        return s;
    }();
    return words.contains(w);
}

Token Lexer::next()
{
    const QString &s = m_s;
    const qsizetype n = s.size();
    qsizetype &i = m_i;
    int &line = m_line;
    m_incomplete = false;
    // A token cut off by the end of a text that goes on later: read again.
    auto cutOff = [&](qsizetype start, int startLine) {
        i = start;
        line = startLine;
        m_incomplete = true;
        Token end;
        end.offset = n;
        end.line = line;
        return end;
    };
    auto make = [&](Token::Kind kind, QString text, qsizetype start, int startLine) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.offset = start;
        t.length = i - start;
        t.line = startLine;
        return t;
    };
    while (i < n) {
        const QChar c = s[i];
        if (c == u'\n') {
            ++line;
            ++i;
            continue;
        }
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        const int startLine = line;
        if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (i < n && s[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            i += 2;
            while (i < n && !(s[i] == u'*' && i + 1 < n && s[i + 1] == u'/')) {
                if (s[i] == u'\n')
                    ++line;
                ++i;
            }
            if (i >= n && m_more)
                return cutOff(start, startLine);
            i = qMin(n, i + 2);
            continue;
        }
        if (m_script && c == u'/' && aloneOnLine(s, i)) {
            ++i;
            return make(Token::BlockEnd, QStringLiteral("/"), start, startLine);
        }
        // National literals N'...' are plain texts here; q'[...]' quotes
        // with a delimiter of its own (a bracket closes with its pair).
        if ((c == u'q' || c == u'Q') && i + 2 < n && s[i + 1] == u'\'') {
            const QChar open = s[i + 2];
            const QChar close = open == u'[' ? u']' : open == u'{' ? u'}' : open == u'(' ? u')' : open == u'<' ? u'>' : open;
            const qsizetype from = i + 3;
            qsizetype end = from;
            while (end + 1 < n && !(s[end] == close && s[end + 1] == u'\''))
                ++end;
            if (end + 1 >= n) {
                if (m_more)
                    return cutOff(start, startLine);
                line = startLine;
                throw ora::unterminatedString();
            }
            const QString text = s.mid(from, end - from);
            line += static_cast<int>(text.count(u'\n'));
            i = end + 2;
            return make(Token::String, text, start, startLine);
        }
        const bool national = (c == u'N' || c == u'n') && i + 1 < n && s[i + 1] == u'\'';
        if (c == u'\'' || c == u'"' || national) {
            if (national)
                ++i;
            const QChar quote = s[i];
            QString text;
            qsizetype runStart = ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == quote) {
                    text += QStringView(s).mid(runStart, i - runStart);
                    if (quote == u'\'' && i + 1 < n && s[i + 1] == quote) {
                        text += quote;
                        i += 2;
                        runStart = i;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (s[i] == u'\n')
                    ++line;
                ++i;
            }
            if (!closed) {
                if (m_more)
                    return cutOff(start, startLine);
                line = startLine;
                throw quote == u'\'' ? ora::unterminatedString() : ora::missingDoubleQuote();
            }
            if (quote == u'"' && text.isEmpty())
                throw ora::zeroLengthIdentifier();
            return make(quote == u'\'' ? Token::String : Token::QuotedName, std::move(text), start, startLine);
        }
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(s[i + 1]))) {
            while (i < n && isDigit(s[i]))
                ++i;
            if (i < n && s[i] == u'.') {
                ++i;
                while (i < n && isDigit(s[i]))
                    ++i;
            }
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (s[j] == u'+' || s[j] == u'-'))
                    ++j;
                if (j < n && isDigit(s[j])) {
                    i = j;
                    while (i < n && isDigit(s[i]))
                        ++i;
                }
            }
            return make(Token::Number, s.mid(start, i - start), start, startLine);
        }
        if (isNameStart(c)) {
            bool lower = false;
            while (i < n && isNameChar(s[i])) {
                lower = lower || s[i].isLower();
                ++i;
            }
            QString word = s.mid(start, i - start);
            return make(Token::Word, lower ? word.toUpper() : std::move(word), start, startLine);
        }
        if (c == u':' && i + 1 < n && isNameStart(s[i + 1])) {
            ++i;
            while (i < n && isNameChar(s[i]))
                ++i;
            return make(Token::Parameter, s.mid(start + 1, i - start - 1).toUpper(), start, startLine);
        }
        static const char *const twoChar[] = {"<=", ">=", "<>", "!=", "||", ":="};
        if (i + 1 < n) {
            for (const char *op : twoChar) {
                if (s[i] == QLatin1Char(op[0]) && s[i + 1] == QLatin1Char(op[1])) {
                    i += 2;
                    return make(Token::Symbol, QString::fromLatin1(op), start, startLine);
                }
            }
        }
        static const QString singles[] = {QStringLiteral("("), QStringLiteral(")"), QStringLiteral(","),
                                          QStringLiteral(";"), QStringLiteral("."), QStringLiteral("*"),
                                          QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"),
                                          QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("/")};
        for (const QString &symbol : singles) {
            if (c == symbol[0]) {
                ++i;
                return make(Token::Symbol, symbol, start, startLine);
            }
        }
        ++i;
        throw ora::invalidCharacter();
    }
    Token end;
    end.offset = n;
    end.line = line;
    return end;
}

std::vector<Token> tokenize(const QString &s, bool scriptMode, int *errorLine)
{
    Lexer lexer(s, scriptMode);
    std::vector<Token> out;
    try {
        for (;;) {
            out.push_back(lexer.next());
            if (out.back().kind == Token::End)
                return out;
        }
    } catch (...) {
        if (errorLine)
            *errorLine = lexer.line();
        throw;
    }
}

} // namespace dbu::emulator
