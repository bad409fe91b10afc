// The REGEXP_ patterns read with Oracle's rules and translated for
// QRegularExpression, each difference between the two written where it is met.

#include "emulator/execution/RegularExpression.h"

#include "emulator/OracleErrors.h"

#include <QList>

#include <vector>

namespace dbu::emulator {

namespace {

// The database refuses a pattern longer than this many bytes.
constexpr qsizetype maxPatternBytes = 512;
// PCRE's largest repeat count.
constexpr int maxRepeat = 65535;

const QString posixClasses[] = {
    QStringLiteral("alpha"), QStringLiteral("digit"), QStringLiteral("alnum"),  QStringLiteral("upper"),
    QStringLiteral("lower"), QStringLiteral("space"), QStringLiteral("punct"),  QStringLiteral("print"),
    QStringLiteral("graph"), QStringLiteral("cntrl"), QStringLiteral("xdigit"), QStringLiteral("blank"),
};

bool isAsciiAlnum(uint c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }

bool isBlank(uint c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v'; }

// One character as PCRE reads it literally, inside brackets or out.
QString literal(uint c)
{
    if (isAsciiAlnum(c))
        return QString(QChar(static_cast<char16_t>(c)));
    return QStringLiteral("\\x{%1}").arg(static_cast<uint>(c), 0, 16);
}

struct Translation {
    QString pcre;
    int groups = 0;
};

class Translator {
public:
    Translator(const QList<uint> &pattern, bool multiline, bool dotAll, bool blanksIgnored)
        : p(pattern), m_multiline(multiline), m_dotAll(dotAll), m_blanksIgnored(blanksIgnored)
    {
    }

    Translation run()
    {
        while (i < p.size()) {
            const uint c = p[i];
            if (m_blanksIgnored && isBlank(c)) {
                ++i;
                continue;
            }
            switch (c) {
            case U'\\':
                escape();
                break;
            case U'[':
                atom(bracket());
                break;
            case U'(':
                ++i;
                m_open.push_back(out.pcre.size());
                ++out.groups;
                out.pcre += u'(';
                m_atomStart = -1;
                break;
            case U')':
                ++i;
                if (m_open.empty())
                    throw ora::regexUnmatchedParentheses();
                out.pcre += u')';
                m_atomStart = m_open.back();
                m_open.pop_back();
                ++m_closed;
                m_quantified = false;
                break;
            case U'|':
                ++i;
                out.pcre += u'|';
                m_atomStart = -1;
                break;
            case U'^':
                ++i;
                out.pcre += m_multiline ? QStringLiteral("^") : QStringLiteral("\\A");
                m_atomStart = -1;
                break;
            case U'$':
                ++i;
                out.pcre += m_multiline ? QStringLiteral("$") : QStringLiteral("\\z");
                m_atomStart = -1;
                break;
            case U'.':
                ++i;
                atom(m_dotAll ? QStringLiteral("[\\s\\S]") : QStringLiteral("[^\\n]"));
                break;
            case U'*':
            case U'+':
            case U'?':
                ++i;
                quantifier(QString(QChar(static_cast<char16_t>(c))), c);
                break;
            case U'{':
                interval();
                break;
            default:
                ++i;
                atom(literal(c));
            }
        }
        if (!m_open.empty())
            throw ora::regexUnmatchedParentheses();
        return out;
    }

private:
    void atom(const QString &text)
    {
        m_atomStart = out.pcre.size();
        m_quantified = false;
        out.pcre += text;
    }

    void escape()
    {
        ++i;
        if (i >= p.size()) {
            atom(literal(U'\\'));
            return;
        }
        const uint n = p[i++];
        switch (n) {
        case U'd':
        case U'D':
        case U'w':
        case U'W':
        case U's':
        case U'S':
            atom(QStringLiteral("\\") + QChar(static_cast<char16_t>(n)));
            return;
        case U'A':
        case U'Z':
        case U'z':
            out.pcre += QStringLiteral("\\") + QChar(static_cast<char16_t>(n));
            m_atomStart = -1;
            return;
        default:
            break;
        }
        if (n >= U'1' && n <= U'9') {
            const int group = static_cast<int>(n - U'0');
            if (group > m_closed)
                throw ora::regexInvalidBackReference();
            atom(QStringLiteral("\\g{%1}").arg(group));
            return;
        }
        // A backslash before a character with no meaning of its own is dropped.
        atom(literal(n));
    }

    // A repeat of the atom before it; with nothing to repeat, the character
    // itself.
    void quantifier(const QString &text, uint plain)
    {
        if (m_atomStart < 0) {
            atom(literal(plain));
            return;
        }
        if (m_quantified)
            out.pcre = out.pcre.left(m_atomStart) + QStringLiteral("(?:") + out.pcre.mid(m_atomStart) + u')';
        out.pcre += text;
        m_quantified = true;
        if (i < p.size() && p[i] == U'?') {
            ++i;
            out.pcre += u'?';
        }
    }

    std::optional<int> number()
    {
        qsizetype from = i;
        qint64 value = 0;
        while (i < p.size() && p[i] >= U'0' && p[i] <= U'9') {
            value = std::min<qint64>(value * 10 + (p[i] - U'0'), maxRepeat + 1);
            ++i;
        }
        if (i == from)
            return std::nullopt;
        return static_cast<int>(value);
    }

    // {m}, {m,} or {m,n}; a brace not followed by a digit is a plain brace.
    void interval()
    {
        const qsizetype brace = i++;
        const auto low = number();
        if (!low) {
            i = brace + 1;
            atom(literal(U'{'));
            return;
        }
        std::optional<int> high = low;
        if (i < p.size() && p[i] == U',') {
            ++i;
            high = number();
        }
        if (i >= p.size() || p[i] != U'}' || *low > maxRepeat || (high && (*high > maxRepeat || *high < *low)))
            throw ora::regexInvalidInterval();
        ++i;
        QString text = u'{' + QString::number(*low);
        if (high != low)
            text += u',' + (high ? QString::number(*high) : QString());
        text += u'}';
        quantifier(text, U'{');
    }

    // One element of a bracket: a character, or a class written [:name:].
    struct Element {
        std::optional<uint> character;
        QString pcre;
    };

    Element element()
    {
        if (p[i] == U'[' && i + 1 < p.size() && (p[i + 1] == U':' || p[i + 1] == U'=' || p[i + 1] == U'.')) {
            const uint kind = p[i + 1];
            qsizetype close = i + 2;
            while (close + 1 < p.size() && !(p[close] == kind && p[close + 1] == U']'))
                ++close;
            if (close + 1 >= p.size())
                throw ora::regexUnmatchedBracket();
            const QList<uint> inner = p.mid(i + 2, close - (i + 2));
            i = close + 2;
            if (kind == U':') {
                const QString name =
                    QString::fromUcs4(reinterpret_cast<const char32_t *>(inner.constData()), inner.size());
                if (std::find(std::begin(posixClasses), std::end(posixClasses), name) == std::end(posixClasses))
                    throw ora::regexInvalidCharacterClass();
                return {std::nullopt, QStringLiteral("[:") + name + QStringLiteral(":]")};
            }
            // A character's equivalents and multi-character collating
            // elements are the locale's; the character stands for itself.
            if (inner.size() != 1)
                throw kind == U'=' ? ora::regexInvalidEquivalenceClass() : ora::regexInvalidCollationClass();
            return {inner[0], literal(inner[0])};
        }
        const uint c = p[i++];
        return {c, literal(c)};
    }

    QString bracket()
    {
        ++i;
        QString text = QStringLiteral("[");
        if (i < p.size() && p[i] == U'^') {
            text += u'^';
            ++i;
        }
        bool first = true;
        while (true) {
            if (i >= p.size())
                throw ora::regexUnmatchedBracket();
            if (p[i] == U']' && !first)
                break;
            first = false;
            const Element from = element();
            if (from.character && i + 1 < p.size() && p[i] == U'-' && p[i + 1] != U']') {
                ++i;
                const Element to = element();
                if (!to.character || *to.character < *from.character)
                    throw ora::regexInvalidRange();
                text += from.pcre + u'-' + to.pcre;
                continue;
            }
            text += from.pcre;
        }
        ++i;
        return text + u']';
    }

    const QList<uint> &p;
    const bool m_multiline;
    const bool m_dotAll;
    const bool m_blanksIgnored;
    qsizetype i = 0;
    Translation out;
    std::vector<qsizetype> m_open;
    int m_closed = 0;
    qsizetype m_atomStart = -1;
    bool m_quantified = false;
};

} // namespace

RegularExpression::RegularExpression(const QString &pattern, const QString &matchParameter)
{
    if (pattern.toUtf8().size() > maxPatternBytes)
        throw ora::regexTooLong();
    bool caseless = false, dotAll = false, multiline = false, blanksIgnored = false;
    for (const QChar c : matchParameter) {
        switch (c.unicode()) {
        case u'i':
            caseless = true;
            break;
        case u'c':
            caseless = false;
            break;
        case u'n':
            dotAll = true;
            break;
        case u'm':
            multiline = true;
            break;
        case u'x':
            blanksIgnored = true;
            break;
        default:
            throw ora::illegalArgument();
        }
    }
    const Translation t = Translator(pattern.toUcs4(), multiline, dotAll, blanksIgnored).run();
    m_groups = t.groups;
    // Unicode properties, so that \w and [:alpha:] take Cyrillic letters as
    // letters.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseless)
        options |= QRegularExpression::CaseInsensitiveOption;
    if (multiline)
        options |= QRegularExpression::MultilineOption;
    m_regex = QRegularExpression(t.pcre, options);
    if (!m_regex.isValid())
        throw ora::regexUnmatchedParentheses();
}

QString RegularExpression::Match::group(int n) const { return groups.captured(n); }

qsizetype RegularExpression::Match::groupStart(int n) const { return groups.capturedStart(n); }

qsizetype RegularExpression::Match::groupEnd(int n) const { return groups.capturedEnd(n); }

std::vector<RegularExpression::Match> RegularExpression::occurrences(const QString &text, qsizetype from,
                                                                     qsizetype limit) const
{
    // The text's UTF-16 is checked once, not again at every match.
    const QRegularExpression::MatchOptions options = text.isValidUtf16()
                                                         ? QRegularExpression::DontCheckSubjectStringMatchOption
                                                         : QRegularExpression::NoMatchOption;
    std::vector<Match> found;
    qsizetype lastEnd = -1;
    while (from <= text.size() && (limit == 0 || static_cast<qsizetype>(found.size()) < limit)) {
        std::optional<Match> m = find(text, from, options);
        if (!m)
            break;
        if (m->start == m->end && m->start == lastEnd) {
            from = m->start + 1;
            continue;
        }
        from = m->end > m->start ? m->end : m->end + 1;
        lastEnd = m->end;
        found.push_back(std::move(*m));
    }
    return found;
}

std::optional<RegularExpression::Match> RegularExpression::find(const QString &text, qsizetype from) const
{
    return find(text, from, QRegularExpression::NoMatchOption);
}

std::optional<RegularExpression::Match> RegularExpression::find(const QString &text, qsizetype from,
                                                                QRegularExpression::MatchOptions options) const
{
    QRegularExpressionMatch m = m_regex.match(text, from, QRegularExpression::NormalMatch, options);
    if (!m.hasMatch())
        return std::nullopt;
    const qsizetype start = m.capturedStart(), end = m.capturedEnd();
    return Match{start, end, std::move(m)};
}

// A pattern is read once a thread, not once a row: a check is tested on
// every row it guards.
const RegularExpression &readRegularExpression(const QString &pattern, const QString &matchParameter)
{
    constexpr std::size_t kept = 64;
    thread_local std::map<std::pair<QString, QString>, RegularExpression> read;
    auto key = std::make_pair(pattern, matchParameter);
    if (const auto it = read.find(key); it != read.end())
        return it->second;
    RegularExpression re(pattern, matchParameter);
    if (read.size() >= kept)
        read.clear();
    return read.emplace(std::move(key), std::move(re)).first->second;
}

} // namespace dbu::emulator
