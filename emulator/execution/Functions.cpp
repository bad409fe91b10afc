// The built-in functions the stand-in models, one table of names, argument
// counts and implementations that the evaluator calls.

#include "emulator/execution/Functions.h"

#include "emulator/catalog/Catalog.h"
#include "emulator/values/CharacterSet.h"
#include "emulator/values/DateFormat.h"
#include "emulator/execution/Evaluator.h"
#include "emulator/OracleErrors.h"
#include "emulator/execution/RegularExpression.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>

namespace dbu::emulator {

namespace {

using Args = std::vector<Value>;

// SUBSTR's start as Oracle takes it: 0 counts as 1, a negative one from the end.
QString substring(const QString &text, qsizetype start, std::optional<qsizetype> length)
{
    if (start < 0)
        start += text.size();
    else if (start > 0)
        --start;
    if (start < 0 || start >= text.size() || (length && *length < 1))
        return QString();
    return length ? text.mid(start, *length) : text.mid(start);
}

// Positions, lengths and counts are taken as whole numbers.
qsizetype wholeNumber(const Value &v)
{
    const auto n = toNumber(v).asDecimal().roundedToScale(0).toInt64();
    return static_cast<qsizetype>(n.value_or(0));
}

// Argument `at` of a REGEXP_ function: `fallback` when not given, nothing
// when NULL (the function is then NULL), ORA-01428 below `least`.
std::optional<qsizetype> regexpNumber(const std::vector<Value> &a, std::size_t at, qsizetype fallback, qsizetype least,
                                      qsizetype most, const Database &db)
{
    if (a.size() <= at)
        return fallback;
    if (a[at].isNull())
        return std::nullopt;
    const qsizetype n = wholeNumber(a[at]);
    if (n < least || n > most)
        throw ora::argumentOutOfRange(sqlText(a[at], db));
    return n;
}

// The match parameter; a NULL one is the default.
QString matchParameter(const std::vector<Value> &a, std::size_t at, const Database &db)
{
    return a.size() > at && !a[at].isNull() ? sqlText(a[at], db) : QString();
}

constexpr qsizetype anyNumber = std::numeric_limits<qsizetype>::max();
constexpr qsizetype maxSubexpression = 9;

// REGEXP_REPLACE's replacement for one match: \1 to \9 its groups, \\ one backslash.
QString expandReplacement(const QString &replacement, const RegularExpression::Match &m)
{
    QString out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        if (c == u'\\' && i + 1 < replacement.size()) {
            const QChar n = replacement[i + 1];
            if (n >= u'1' && n <= u'9') {
                out += m.group(n.unicode() - u'0');
                ++i;
                continue;
            }
            if (n == u'\\') {
                out += n;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The format model: the one given, else the session's.
DateFormat dateFormat(const Args &a, const Database &db)
{
    return DateFormat(a.size() == 2 ? sqlText(a[1], db) : db.dateFormat);
}

Value toDateOf(const Args &a, const Database &db)
{
    if (a[0].isNull() || (a.size() == 2 && a[1].isNull()))
        return Value();
    if (a[0].isNumber())
        throw ora::inconsistentTypes(QStringLiteral("DATE"), QStringLiteral("NUMBER"));
    // A date goes through text first, as Oracle does.
    return Value::date(dateFormat(a, db).parse(sqlText(a[0], db), currentLocalDate()));
}

Value toCharOf(const Args &a, const Database &db)
{
    if (a[0].isNull() || (a.size() == 2 && a[1].isNull()))
        return Value();
    if (a[0].kind() == Value::Kind::Date)
        return Value::text(dateFormat(a, db).format(a[0].dateSeconds()));
    if (a.size() == 2)  // number format models are not supported here
        throw ora::invalidNumberFormatModel();
    return Value::text(sqlText(a[0], db));
}

Value toNumberOf(const Args &a, const Database &) { return toNumber(a[0]); }

Value hexToRaw(const Args &a, const Database &) { return Value::text(a[0].toText().toUpper()); }

Value upper(const Args &a, const Database &db)
{
    return a[0].isNull() ? a[0] : Value::text(sqlText(a[0], db).toUpper());
}

Value lower(const Args &a, const Database &db)
{
    return a[0].isNull() ? a[0] : Value::text(sqlText(a[0], db).toLower());
}

Value trim(const Args &a, const Database &db) { return Value::text(sqlText(a[0], db).trimmed()); }

Value length(const Args &a, const Database &db)
{
    return a[0].isNull() ? Value() : Value::integer(sqlText(a[0], db).size());
}

// Unlike =, DECODE takes two NULLs for equal.
Value decode(const Args &a, const Database &db)
{
    for (std::size_t i = 1; i + 1 < a.size(); i += 2) {
        const bool same = (a[0].isNull() && a[i].isNull()) ||
                          (!a[0].isNull() && !a[i].isNull() && compareForCondition(a[0], a[i], db) == 0);
        if (same)
            return a[i + 1];
    }
    return a.size() % 2 == 0 ? a.back() : Value();
}

Value substr(const Args &a, const Database &db)
{
    if (a[0].isNull() || a[1].isNull() || (a.size() == 3 && a[2].isNull()))
        return Value();
    const QString r = substring(sqlText(a[0], db), wholeNumber(a[1]),
                                a.size() == 3 ? std::optional<qsizetype>(wholeNumber(a[2])) : std::nullopt);
    return r.isEmpty() ? Value() : Value::text(r);
}

Value nvl(const Args &a, const Database &) { return a[0].isNull() ? a[1] : a[0]; }

// The REGEXP_ functions: positions count from 1, the empty text is NULL.
// REGEXP_LIKE, a condition: unknown when the text or the pattern is NULL.
std::optional<bool> regexpLike(const Args &a, const Database &db)
{
    if (a[0].isNull() || a[1].isNull())
        return std::nullopt;
    const RegularExpression &re = readRegularExpression(sqlText(a[1], db), matchParameter(a, 2, db));
    return re.matchesIn(sqlText(a[0], db));
}

Value regexpSubstr(const Args &a, const Database &db)
{
    const auto position = regexpNumber(a, 2, 1, 1, anyNumber, db);
    const auto occurrence = regexpNumber(a, 3, 1, 1, anyNumber, db);
    const auto subexpression = regexpNumber(a, 5, 0, 0, maxSubexpression, db);
    if (a[0].isNull() || a[1].isNull() || !position || !occurrence || !subexpression)
        return Value();
    const RegularExpression &re = readRegularExpression(sqlText(a[1], db), matchParameter(a, 4, db));
    const QString text = sqlText(a[0], db);
    const auto found = re.occurrences(text, std::min(*position - 1, text.size() + 1), *occurrence);
    if (static_cast<qsizetype>(found.size()) < *occurrence || *subexpression > re.groupCount())
        return Value();
    const QString r = found.back().group(static_cast<int>(*subexpression));
    return r.isEmpty() ? Value() : Value::text(r);
}

Value regexpInstr(const Args &a, const Database &db)
{
    const auto position = regexpNumber(a, 2, 1, 1, anyNumber, db);
    const auto occurrence = regexpNumber(a, 3, 1, 1, anyNumber, db);
    const auto returnOption = regexpNumber(a, 4, 0, 0, anyNumber, db);
    const auto subexpression = regexpNumber(a, 6, 0, 0, maxSubexpression, db);
    if (a[0].isNull() || a[1].isNull() || !position || !occurrence || !returnOption || !subexpression)
        return Value();
    const RegularExpression &re = readRegularExpression(sqlText(a[1], db), matchParameter(a, 5, db));
    const QString text = sqlText(a[0], db);
    const auto found = re.occurrences(text, std::min(*position - 1, text.size() + 1), *occurrence);
    if (static_cast<qsizetype>(found.size()) < *occurrence || *subexpression > re.groupCount())
        return Value::integer(0);
    const int group = static_cast<int>(*subexpression);
    const qsizetype at = *returnOption == 0 ? found.back().groupStart(group) : found.back().groupEnd(group);
    return Value::integer(at < 0 ? 0 : at + 1);
}

Value regexpReplace(const Args &a, const Database &db)
{
    const auto position = regexpNumber(a, 3, 1, 1, anyNumber, db);
    const auto occurrence = regexpNumber(a, 4, 0, 0, anyNumber, db);
    if (a[0].isNull() || !position || !occurrence)
        return Value();
    if (a[1].isNull())
        return a[0];
    const RegularExpression &re = readRegularExpression(sqlText(a[1], db), matchParameter(a, 5, db));
    const QString text = sqlText(a[0], db);
    const QString replacement = a.size() > 2 && !a[2].isNull() ? sqlText(a[2], db) : QString();
    const auto found = re.occurrences(text, std::min(*position - 1, text.size() + 1), *occurrence);
    QString out;
    qsizetype done = 0;
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (*occurrence != 0 && static_cast<qsizetype>(k) + 1 != *occurrence)
            continue;
        out += text.mid(done, found[k].start - done) + expandReplacement(replacement, found[k]);
        done = found[k].end;
    }
    out += text.mid(done);
    return out.isEmpty() ? Value() : Value::text(out);
}

Value regexpCount(const Args &a, const Database &db)
{
    const auto position = regexpNumber(a, 2, 1, 1, anyNumber, db);
    if (a[0].isNull() || a[1].isNull() || !position)
        return Value();
    const RegularExpression &re = readRegularExpression(sqlText(a[1], db), matchParameter(a, 3, db));
    const QString text = sqlText(a[0], db);
    return Value::integer(
        static_cast<std::int64_t>(re.occurrences(text, std::min(*position - 1, text.size() + 1)).size()));
}

// --- characters and bytes ----------------------------------------------
// A text counts its bytes in its own character set: the database's for
// CHAR and VARCHAR2 (and a number or a date made text), the national one
// for NCHAR and NVARCHAR2.
using Types = std::vector<ArgumentType>;

const CharacterSet &setOf(const ArgumentType &type, const Database &db)
{
    return characterSetKindOf(type.base) == TextSet::National ? *db.nationalSet : *db.characterSet;
}

Value lengthB(const Args &a, const Types &t, const Database &db)
{
    if (a[0].isNull())
        return Value();
    return Value::integer(setOf(t[0], db).byteLength(sqlText(a[0], db)));
}

// Whole characters: a pair of halves is one.
Value lengthC(const Args &a, const Database &db)
{
    if (a[0].isNull())
        return Value();
    const QString text = sqlText(a[0], db);
    return Value::integer(text.size() - std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); }));
}

// The bytes of a value as the database keeps it.
QByteArray storedBytes(const Value &v, const ArgumentType &type, const Database &db)
{
    if (v.isNumber())
        return v.asDecimal().oracleBytes();
    if (v.kind() == Value::Kind::Date) {
        const QString t = formatDate(v.dateSeconds());  // YYYY-MM-DD HH24:MI:SS
        const int year = t.left(4).toInt();
        const auto part = [&](int at) { return t.mid(at, 2).toInt(); };
        QByteArray out;
        if (type.stored) {
            // Century and year each plus 100, the time each plus 1.
            out += static_cast<char>(year / 100 + 100);
            out += static_cast<char>(year % 100 + 100);
            out += static_cast<char>(part(5));
            out += static_cast<char>(part(8));
            out += static_cast<char>(part(11) + 1);
            out += static_cast<char>(part(14) + 1);
            out += static_cast<char>(part(17) + 1);
        } else {
            // A computed date: the year low byte first, then the rest as they are.
            out += static_cast<char>(year & 0xFF);
            out += static_cast<char>(year >> 8);
            for (int at : {5, 8, 11, 14, 17})
                out += static_cast<char>(part(at));
            out += '\0';
        }
        return out;
    }
    return setOf(type, db).encoded(sqlText(v, db));
}

Value vsize(const Args &a, const Types &t, const Database &db)
{
    if (a[0].isNull())
        return Value();
    // A computed date takes the 7 bytes of a stored one.
    return Value::integer(a[0].kind() == Value::Kind::Date ? 7 : storedBytes(a[0], t[0], db).size());
}

// SUBSTRB: SUBSTR over the text's bytes. A character cut by either end
// gives a blank for each of its bytes inside: the documentation does not
// say what stands for the part of a character, and blanks keep the bytes
// asked for.
Value substrB(const Args &a, const Types &t, const Database &db)
{
    if (a[0].isNull() || a[1].isNull() || (a.size() == 3 && a[2].isNull()))
        return Value();
    const CharacterSet &set = setOf(t[0], db);
    const QString text = sqlText(a[0], db);
    const QByteArray bytes = set.encoded(text);
    qsizetype start = wholeNumber(a[1]);
    if (start < 0)
        start += bytes.size();
    else if (start > 0)
        --start;
    const std::optional<qsizetype> length = a.size() == 3 ? std::optional<qsizetype>(wholeNumber(a[2])) : std::nullopt;
    if (start < 0 || start >= bytes.size() || (length && *length < 1))
        return Value();
    const qsizetype end = length && *length < bytes.size() - start ? start + *length : bytes.size();
    QString out;
    for (qsizetype at = 0; at < end;) {
        const qsizetype n = set.characterBytes(QByteArrayView(bytes).sliced(at));
        const qsizetype from = std::max(at, start), to = std::min(at + n, end);
        if (from < to)
            out += from == at && to == at + n ? set.decoded(QByteArrayView(bytes).sliced(at, n))
                                              : QString(to - from, u' ');
        at += n;
    }
    return out.isEmpty() ? Value() : Value::text(out);
}

// INSTRB(text, part [, position [, occurrence]]): the byte where the
// occurrence starts, 0 for none; a negative position counts from the end
// and searches backwards.
Value instrB(const Args &a, const Types &t, const Database &db)
{
    for (const Value &v : a)
        if (v.isNull())
            return Value();
    const qsizetype position = a.size() > 2 ? wholeNumber(a[2]) : 1;
    const qsizetype occurrence = a.size() > 3 ? wholeNumber(a[3]) : 1;
    if (position == 0 || occurrence < 1)
        throw ora::argumentOutOfRange(sqlText(position == 0 ? a[2] : a[3], db));
    const CharacterSet &set = setOf(t[0], db);
    const QByteArray bytes = set.encoded(sqlText(a[0], db)), part = set.encoded(sqlText(a[1], db));
    // Only where a character starts: two-byte units in AL16UTF16.
    const qsizetype unit = set.byteLength(u"a");
    qsizetype at = position > 0 ? position - 1 : bytes.size() + position;
    for (qsizetype found = 0; at >= 0 && at <= bytes.size();) {
        at = position > 0 ? bytes.indexOf(part, at) : bytes.lastIndexOf(part, at);
        if (at < 0)
            break;
        if (at % unit == 0 && ++found == occurrence)
            return Value::integer(at + 1);
        at += position > 0 ? 1 : -1;
    }
    return Value::integer(0);
}

// The bytes of a number, most significant first, as few as it takes.
QByteArray codeBytes(std::uint64_t code)
{
    QByteArray out;
    do {
        out.prepend(static_cast<char>(code & 0xFF));
        code >>= 8;
    } while (code);
    return out;
}

// CHR(n): the character whose code in the database's set is n; in a
// multibyte set, n is its bytes read as one number.
Value chr(const Args &a, const Database &db)
{
    if (a[0].isNull())
        return Value();
    const auto n = toNumber(a[0]).asDecimal().truncated().toInt64();
    if (!n || *n < 0 || *n > 0xFFFFFFFF)
        throw ora::invalidNumber();
    return Value::text(db.characterSet->decoded(codeBytes(static_cast<std::uint64_t>(*n))));
}

// ASCII(text): the code of its first character in its set.
Value ascii(const Args &a, const Types &t, const Database &db)
{
    if (a[0].isNull())
        return Value();
    const CharacterSet &set = setOf(t[0], db);
    const QByteArray bytes = set.encoded(sqlText(a[0], db));
    std::uint64_t code = 0;
    for (qsizetype i = 0, n = set.characterBytes(bytes); i < n; ++i)
        code = code << 8 | static_cast<unsigned char>(bytes[i]);
    return Value::integer(static_cast<std::int64_t>(code));
}

// The type code DUMP gives: 1 VARCHAR2 and NVARCHAR2, 96 CHAR, NCHAR and a
// text literal, 2 NUMBER, 12 a stored DATE, 13 a computed one.
int dumpTypeCode(const Value &v, const ArgumentType &t)
{
    if (v.isNumber())
        return 2;
    if (v.kind() == Value::Kind::Date)
        return t.stored ? 12 : 13;
    return t.base == ColumnType::Char || t.base == ColumnType::NChar ? 96 : 1;
}

// DUMP(expr [, format [, start [, length]]]): "Typ=1 Len=3: 97,98,99".
// The format's last digits pick the base (8, 10, 16, or 17 for the
// characters); 1000 more adds the character set's name.
Value dump(const Args &a, const Types &t, const Database &db)
{
    if (a[0].isNull())
        return Value::text(QStringLiteral("NULL"));
    const qsizetype format = a.size() > 1 && !a[1].isNull() ? wholeNumber(a[1]) : 10;
    const qsizetype base = format % 1000;
    if (base != 8 && base != 10 && base != 16 && base != 17)
        throw ora::argumentOutOfRange(sqlText(a[1], db));
    const QByteArray bytes = storedBytes(a[0], t[0], db);
    qsizetype start = a.size() > 2 && !a[2].isNull() ? wholeNumber(a[2]) : 1;
    if (start < 0)
        start += bytes.size() + 1;
    const qsizetype count = a.size() > 3 && !a[3].isNull() ? wholeNumber(a[3]) : bytes.size();
    QStringList shown;
    for (qsizetype i = std::max<qsizetype>(start, 1) - 1; i < bytes.size() && static_cast<qsizetype>(shown.size()) < count; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (base == 17)
            shown << (b >= 0x20 && b < 0x7F ? QString(QChar(b)) : QString::number(b, 16));
        else
            shown << QString::number(b, static_cast<int>(base));
    }
    QString head = QStringLiteral("Typ=%1 Len=%2").arg(dumpTypeCode(a[0], t[0])).arg(bytes.size());
    if (format >= 1000 && !a[0].isNumber() && a[0].kind() != Value::Kind::Date)
        head += QStringLiteral(" CharacterSet=") + setOf(t[0], db).name();
    return Value::text(head + QStringLiteral(": ") + shown.join(u','));
}

// CONVERT(text, to [, from]): the text as the set `to` keeps it. The
// database also writes some characters the set lacks as a near one (an
// accented letter as its plain letter in US7ASCII); the stand-in gives
// the set's replacement character for them.
Value convert(const Args &a, const Database &db)
{
    for (std::size_t i = 1; i < a.size(); ++i) {
        const QString name = sqlText(a[i], db).toUpper();
        if (!CharacterSet::databaseSet(name) && !CharacterSet::nationalSet(name))
            throw ora::unsupportedCharacterSet();
    }
    if (a[0].isNull())
        return Value();
    const QString name = sqlText(a[1], db).toUpper();
    const CharacterSet *to = CharacterSet::databaseSet(name);
    if (!to)
        to = CharacterSet::nationalSet(name);
    const QString r = to->kept(sqlText(a[0], db));
    return r.isEmpty() ? Value() : Value::text(r);
}

// UNISTR(text): \XXXX is the UTF-16 unit of that hex number, \\ one
// backslash; the result is national.
Value unistr(const Args &a, const Database &db)
{
    if (a[0].isNull())
        return Value();
    const QString text = sqlText(a[0], db);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'\\') {
            out += u'\\';
            ++i;
            continue;
        }
        bool ok = false;
        const uint unit = text.mid(i + 1, 4).toUInt(&ok, 16);
        if (!ok || text.mid(i + 1, 4).size() != 4 || text.mid(i + 1, 4).contains(u'+') || text.mid(i + 1, 4).contains(u'-'))
            throw ora::unistrEscape();
        out += QChar(static_cast<char16_t>(unit));
        i += 4;
    }
    return Value::text(out);
}

constexpr std::size_t anyCount = std::numeric_limits<std::size_t>::max();

constexpr BuiltinFunction functions[] = {
    {"TO_DATE", 1, 2, &ora::invalidArgumentCount, &toDateOf, nullptr, nullptr, -1, FunctionResult::Date},
    {"TO_CHAR", 1, 2, &ora::invalidArgumentCount, &toCharOf, nullptr, nullptr, -1, FunctionResult::Text},
    {"TO_NCHAR", 1, 2, &ora::invalidArgumentCount, &toCharOf, nullptr, nullptr, -1, FunctionResult::NationalText},
    {"TO_NUMBER", 1, 1, &ora::invalidArgumentCount, &toNumberOf, nullptr, nullptr, -1, FunctionResult::Number},
    {"HEXTORAW", 1, 1, &ora::invalidArgumentCount, &hexToRaw, nullptr, nullptr, -1, FunctionResult::Text},
    {"UPPER", 1, 1, &ora::invalidArgumentCount, &upper, nullptr, nullptr, -1, FunctionResult::AsFirst},
    {"LOWER", 1, 1, &ora::invalidArgumentCount, &lower, nullptr, nullptr, -1, FunctionResult::AsFirst},
    {"TRIM", 1, 1, &ora::invalidArgumentCount, &trim, nullptr, nullptr, -1, FunctionResult::AsFirst},
    {"LENGTH", 1, 1, &ora::invalidArgumentCount, &length, nullptr, nullptr, -1, FunctionResult::Number},
    {"LENGTHB", 1, 1, &ora::invalidArgumentCount, nullptr, &lengthB, nullptr, -1, FunctionResult::Number},
    {"LENGTHC", 1, 1, &ora::invalidArgumentCount, &lengthC, nullptr, nullptr, -1, FunctionResult::Number},
    {"VSIZE", 1, 1, &ora::invalidArgumentCount, nullptr, &vsize, nullptr, -1, FunctionResult::Number},
    {"DECODE", 3, anyCount, &ora::notEnoughArguments, &decode, nullptr, nullptr, -1, FunctionResult::Text},
    {"SUBSTR", 2, 3, &ora::invalidArgumentCount, &substr, nullptr, nullptr, -1, FunctionResult::AsFirst},
    {"SUBSTRB", 2, 3, &ora::invalidArgumentCount, nullptr, &substrB, nullptr, -1, FunctionResult::AsFirst},
    {"INSTRB", 2, 4, &ora::invalidArgumentCount, nullptr, &instrB, nullptr, -1, FunctionResult::Number},
    {"CHR", 1, 1, &ora::invalidArgumentCount, &chr, nullptr, nullptr, -1, FunctionResult::Text},
    {"ASCII", 1, 1, &ora::invalidArgumentCount, nullptr, &ascii, nullptr, -1, FunctionResult::Number},
    {"DUMP", 1, 4, &ora::invalidArgumentCount, nullptr, &dump, nullptr, -1, FunctionResult::Text},
    {"CONVERT", 2, 3, &ora::invalidArgumentCount, &convert, nullptr, nullptr, -1, FunctionResult::AsFirst},
    {"UNISTR", 1, 1, &ora::invalidArgumentCount, &unistr, nullptr, nullptr, -1, FunctionResult::NationalText},
    {"NVL", 2, 2, &ora::invalidArgumentCount, &nvl, nullptr, nullptr, -1, FunctionResult::AsFirst},
    {"REGEXP_LIKE", 2, 3, &ora::invalidArgumentCount, nullptr, nullptr, &regexpLike, 2, FunctionResult::Number},
    {"REGEXP_SUBSTR", 2, 6, &ora::invalidArgumentCount, &regexpSubstr, nullptr, nullptr, 4, FunctionResult::AsFirst},
    {"REGEXP_INSTR", 2, 7, &ora::invalidArgumentCount, &regexpInstr, nullptr, nullptr, 5, FunctionResult::Number},
    {"REGEXP_REPLACE", 2, 6, &ora::invalidArgumentCount, &regexpReplace, nullptr, nullptr, 5, FunctionResult::AsFirst},
    {"REGEXP_COUNT", 2, 4, &ora::invalidArgumentCount, &regexpCount, nullptr, nullptr, 3, FunctionResult::Number},
};

} // namespace

TextSet characterSetKindOf(ColumnType::Base base)
{
    return base == ColumnType::NVarchar2 || base == ColumnType::NChar || base == ColumnType::NClob ? TextSet::National
                                                                                                   : TextSet::Database;
}

const BuiltinFunction *findFunction(const QString &upperName)
{
    const auto it = std::find_if(std::begin(functions), std::end(functions),
                                 [&](const BuiltinFunction &f) { return upperName == QLatin1String(f.name); });
    return it == std::end(functions) ? nullptr : &*it;
}

void checkArgumentCount(const BuiltinFunction &f, std::size_t count)
{
    if (count < f.fewest)
        throw f.tooFew();
    if (count > f.most)
        throw ora::invalidArgumentCount();
}

const BuiltinFunction *builtinOf(const Expr &call)
{
    if (!call.functionLookedUp) {
        call.function = findFunction(call.name);
        call.functionLookedUp = true;
    }
    return call.function;
}

} // namespace dbu::emulator
