#include "emulator/execution/Functions.h"

#include "emulator/catalog/Catalog.h"
#include "emulator/values/DateFormat.h"
#include "emulator/execution/Evaluator.h"
#include "emulator/OracleErrors.h"
#include "emulator/execution/RegularExpression.h"

#include <algorithm>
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

constexpr std::size_t anyCount = std::numeric_limits<std::size_t>::max();

constexpr BuiltinFunction functions[] = {
    {"TO_DATE", 1, 2, &ora::invalidArgumentCount, &toDateOf, nullptr, -1},
    {"TO_CHAR", 1, 2, &ora::invalidArgumentCount, &toCharOf, nullptr, -1},
    {"TO_NUMBER", 1, 1, &ora::invalidArgumentCount, &toNumberOf, nullptr, -1},
    {"HEXTORAW", 1, 1, &ora::invalidArgumentCount, &hexToRaw, nullptr, -1},
    {"UPPER", 1, 1, &ora::invalidArgumentCount, &upper, nullptr, -1},
    {"LOWER", 1, 1, &ora::invalidArgumentCount, &lower, nullptr, -1},
    {"TRIM", 1, 1, &ora::invalidArgumentCount, &trim, nullptr, -1},
    {"LENGTH", 1, 1, &ora::invalidArgumentCount, &length, nullptr, -1},
    {"DECODE", 3, anyCount, &ora::notEnoughArguments, &decode, nullptr, -1},
    {"SUBSTR", 2, 3, &ora::invalidArgumentCount, &substr, nullptr, -1},
    {"NVL", 2, 2, &ora::invalidArgumentCount, &nvl, nullptr, -1},
    {"REGEXP_LIKE", 2, 3, &ora::invalidArgumentCount, nullptr, &regexpLike, 2},
    {"REGEXP_SUBSTR", 2, 6, &ora::invalidArgumentCount, &regexpSubstr, nullptr, 4},
    {"REGEXP_INSTR", 2, 7, &ora::invalidArgumentCount, &regexpInstr, nullptr, 5},
    {"REGEXP_REPLACE", 2, 6, &ora::invalidArgumentCount, &regexpReplace, nullptr, 5},
    {"REGEXP_COUNT", 2, 4, &ora::invalidArgumentCount, &regexpCount, nullptr, 3},
};

} // namespace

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

} // namespace dbu::emulator
