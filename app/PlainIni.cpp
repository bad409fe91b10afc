#include "PlainIni.h"

#include <QList>
#include <QString>
#include <QStringDecoder>

namespace dbu {

namespace {

const QString topLevel = QStringLiteral("General");

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString trimBlanks(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && (isBlank(s[end - 1]) || s[end - 1] == u'\r'))
        --end;
    return s.mid(begin, end - begin);
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// Key and section names: "%XX" and "%UXXXX" stand for one character, a
// backslash for the separator of nested names.
QString unescapeName(const QString &raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'\\') {
            out += u'/';
            continue;
        }
        if (c == u'%') {
            const bool wide = i + 1 < raw.size() && raw[i + 1] == u'U';
            const qsizetype digits = wide ? 4 : 2;
            const qsizetype from = i + 1 + (wide ? 1 : 0);
            int code = 0;
            bool ok = from + digits <= raw.size();
            for (qsizetype k = 0; ok && k < digits; ++k) {
                const int h = hexValue(raw[from + k]);
                ok = h >= 0;
                code = code * 16 + h;
            }
            if (ok) {
                out += QChar(char16_t(code));
                i = from + digits - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString escapeName(const QString &name)
{
    QString out;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'/')
            out += u'\\';
        else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
                 u == u'-' || u == u'.')
            out += c;
        else if (u <= 0xff)
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QChar(u'0')).toUpper();
        else
            out += QStringLiteral("%U%1").arg(int(u), 4, 16, QChar(u'0')).toUpper();
    }
    return out;
}

// A value as it stands after "=": quotes are removed (they only keep
// separators and outer blanks), backslash escapes are decoded, and every
// other character is taken literally.
QString unescapeValue(const QString &raw)
{
    QString out;
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = raw[i];
        if (c == u'"')
            continue;
        if (c != u'\\' || i + 1 == n) {
            out += c;
            continue;
        }
        const QChar e = raw[++i];
        switch (e.unicode()) {
        case u'a': out += u'\a'; break;
        case u'b': out += u'\b'; break;
        case u'f': out += u'\f'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'v': out += u'\v'; break;
        case u'x': {
            int code = 0;
            qsizetype k = i + 1;
            for (; k < n && hexValue(raw[k]) >= 0; ++k)
                code = (code * 16 + hexValue(raw[k])) & 0xffff;
            out += QChar(char16_t(code));
            i = k - 1;
            break;
        }
        default:
            if (e >= u'0' && e <= u'7') {
                int code = 0;
                qsizetype k = i;
                for (; k < n && raw[k] >= u'0' && raw[k] <= u'7'; ++k)
                    code = (code * 8 + (raw[k].unicode() - u'0')) & 0xffff;
                out += QChar(char16_t(code));
                i = k - 1;
            } else {
                out += e; // \" \\ \' \? and anything else: the character itself
            }
        }
    }
    return out;
}

// "@@" is how a value beginning with "@" is written; anything else, typed
// forms included, is the text it is.
QString valueFromText(const QString &raw)
{
    const QString text = unescapeValue(raw);
    return text.startsWith(QLatin1String("@@")) ? text.mid(1) : text;
}

bool isHexDigit(QChar c) { return hexValue(c) >= 0; }

QByteArray escapeValue(const QString &value)
{
    QString text = value.startsWith(u'@') ? u'@' + value : value;
    QString out;
    bool escapeNextIfHex = false;
    bool needsQuotes = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u';' || u == u',' || u == u'=')
            needsQuotes = true;
        if (escapeNextIfHex && isHexDigit(c)) {
            out += QStringLiteral("\\x%1").arg(int(u), 0, 16);
            continue;
        }
        escapeNextIfHex = false;
        if (u == u'\\' || u == u'"') {
            out += u'\\';
            out += c;
        } else if (u == u'\t') {
            out += QLatin1String("\\t");
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\x%1").arg(int(u), 0, 16);
            escapeNextIfHex = true;
        } else {
            out += c;
        }
    }
    if (needsQuotes || (!text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()))))
        out = u'"' + out + u'"';
    return out.toUtf8();
}

} // namespace

PlainIniText readPlainIni(const QByteArray &text)
{
    PlainIniText read;
    QString section;
    QByteArrayView rest(text);
    if (rest.startsWith("\xEF\xBB\xBF")) // a byte order mark, as some editors write
        rest = rest.sliced(3);
    for (int number = 1; !rest.isEmpty(); ++number) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView bytes = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        // Each line on its own: a line break never falls inside a UTF-8 sequence.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(bytes);
        if (utf8.hasError()) {
            read.problem = QStringLiteral("line %1 is not UTF-8 text (save the file as UTF-8)").arg(number);
            return read;
        }
        const QString line = trimBlanks(decoded);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = unescapeName(trimBlanks(line.mid(1, line.size() - 2)));
            if (section.compare(topLevel, Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const QString key = eq < 0 ? QString() : unescapeName(trimBlanks(line.left(eq)));
        if (key.isEmpty()) {
            read.problem = QStringLiteral("line %1 is neither name=value, a [section] nor a comment").arg(number);
            return read;
        }
        read.values.insert(section.isEmpty() ? key : section + u'/' + key,
                           valueFromText(trimBlanks(line.mid(eq + 1))));
    }
    return read;
}

QByteArray writePlainIni(const QSettings::SettingsMap &values)
{
    // Top-level values under [General] first, then each section in order.
    QMap<QString, QList<QPair<QString, QVariant>>> sections;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section].append({slash < 0 ? it.key() : it.key().mid(slash + 1), it.value()});
    }
    QByteArray out;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (!out.isEmpty())
            out += '\n';
        out += '[' + (it.key().isEmpty() ? topLevel : escapeName(it.key())).toUtf8() + "]\n";
        for (const auto &[key, value] : it.value()) {
            out += escapeName(key).toUtf8() + '=';
            out += escapeValue(value.toString());
            out += '\n';
        }
    }
    return out;
}

} // namespace dbu
