// Connection strings built and read back by one set of quoting rules, so
// that a typed value can never add or change an attribute, and the password
// masked wherever one is shown.

#include "ConnectionString.h"

#include "engine/DbError.h"

#include <QRegularExpression>

namespace dbu {

namespace {

bool isBlank(QChar c) { return c <= QChar(0x20); }

// Outer blanks are what the parser trims; other outer white space (a no-break
// space) is quoted as well, so other readers of the string keep it too.
bool isOuterSpace(QChar c) { return isBlank(c) || c.isSpace(); }

bool needsQuotes(const QString &v)
{
    if (v.isEmpty())
        return false;
    if (isOuterSpace(v.front()) || isOuterSpace(v.back()))
        return true;
    for (QChar c : v) {
        if (c == u';' || c == u'=' || c == u'"' || c == u'\'')
            return true;
    }
    return false;
}

// Trims what the program itself counts as blanks: characters up to U+0020.
QString trimBlanks(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

} // namespace

QString quoteConnectionValue(const QString &value)
{
    if (!needsQuotes(value))
        return value;
    const QChar quote = value.contains(u'"') && !value.contains(u'\'') ? u'\'' : u'"';
    QString doubled = value;
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}

QString buildConnectionString(const QString &provider, const QString &password, const QString &user,
                              const QString &dataSource)
{
    return QStringLiteral("Provider=") + quoteConnectionValue(provider) + QStringLiteral(";Password=") +
           quoteConnectionValue(password) + QStringLiteral(";User ID=") + quoteConnectionValue(user) +
           QStringLiteral(";Data Source=") + quoteConnectionValue(dataSource);
}

QMap<QString, QString> parseConnectionString(const QString &text)
{
    QMap<QString, QString> attributes;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semi = text.indexOf(u';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A piece without '=': only blanks are allowed there. The piece is
            // not quoted in the message: it may be a fragment of a password.
            const QString piece = text.mid(i, (semi < 0 ? n : semi) - i);
            if (!trimBlanks(piece).isEmpty())
                throw DbError(QStringLiteral("Malformed connection string: the attribute at position %1 has no \"=\"")
                                  .arg(i + 1));
            i = semi < 0 ? n : semi + 1;
            continue;
        }
        const QString key = trimBlanks(text.mid(i, eq - i)).toLower();
        if (key.isEmpty())
            throw DbError(QStringLiteral("Malformed connection string: an attribute at position %1 has no name").arg(i + 1));
        i = eq + 1;
        while (i < n && isBlank(text[i]) && text[i] != u';')
            ++i;
        QString value;
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                throw DbError(QStringLiteral("Malformed connection string: unclosed quote in the value of \"%1\"").arg(key));
            while (i < n && text[i] != u';') {
                if (!isBlank(text[i]))
                    throw DbError(QStringLiteral("Malformed connection string: text after the quoted value of \"%1\"").arg(key));
                ++i;
            }
        } else {
            const qsizetype end = semi < 0 ? n : semi;
            value = trimBlanks(text.mid(i, end - i));
            i = end;
        }
        if (i < n && text[i] == u';')
            ++i;
        attributes.insert(key, value);
    }
    return attributes;
}

QString maskedPasswords(const QString &text)
{
    static const QRegularExpression password(
        QStringLiteral("(\\b(?:pwd|password)\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    return out.replace(password, QStringLiteral("\\1***"));
}

ConnectionAttributes connectionAttributes(const QString &text)
{
    const QMap<QString, QString> a = parseConnectionString(text);
    return {a.value(QStringLiteral("provider")), a.value(QStringLiteral("password")), a.value(QStringLiteral("user id")),
            a.value(QStringLiteral("data source"))};
}

} // namespace dbu
