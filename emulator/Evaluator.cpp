#include "Evaluator.h"

#include "OracleErrors.h"
#include "Parser.h"
#include "RegularExpression.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>
#include <array>
#include <cmath>
#include <limits>

namespace dbu::emulator {

namespace {

bool isCondition(Expr::Kind k)
{
    return k == Expr::Compare || k == Expr::And || k == Expr::Or || k == Expr::Not || k == Expr::IsNull ||
           k == Expr::InList || k == Expr::Like || k == Expr::Between || k == Expr::Exists;
}

// Oracle compares a number with a text as numbers and a date with a text as dates.
int compareForCondition(const Value &a, const Value &b, const Database &db)
{
    if (a.isNumber() || b.isNumber()) {
        if (a.kind() == Value::Kind::Date || b.kind() == Value::Kind::Date)
            throw ora::inconsistentTypes(QStringLiteral("NUMBER"), QStringLiteral("DATE"));
        return compareValues(toNumber(a), toNumber(b));
    }
    if (a.kind() == Value::Kind::Date || b.kind() == Value::Kind::Date)
        return compareValues(toDate(a, db), toDate(b, db));
    return compareValues(a, b);
}

Value arithmetic(const QString &op, const Value &a, const Value &b, const Database &db)
{
    if (op == QLatin1String("||"))
        return Value::text(sqlText(a, db) + sqlText(b, db));
    if (a.isNull() || b.isNull())
        return Value();
    if (a.kind() == Value::Kind::Date || b.kind() == Value::Kind::Date) {
        const Decimal secondsPerDay = Decimal::fromInt(86400);
        if (a.kind() == Value::Kind::Date && b.kind() == Value::Kind::Date && op == QLatin1String("-"))
            return Value::number(Decimal::fromInt(a.dateSeconds() - b.dateSeconds()) / secondsPerDay);
        if (a.kind() == Value::Kind::Date && (op == QLatin1String("+") || op == QLatin1String("-"))) {
            Decimal days = toNumber(b).asDecimal();
            if (op == QLatin1String("-"))
                days = -days;
            const auto seconds = (days * secondsPerDay).roundedToScale(0).toInt64();
            const std::int64_t result = a.dateSeconds() + seconds.value_or(0);
            if (!seconds || result < 0 || result >= maxDateSeconds)
                throw ora::dateOutOfRange();
            return Value::date(result);
        }
        throw ora::inconsistentTypes(QStringLiteral("NUMBER"), QStringLiteral("DATE"));
    }
    const Value x = toNumber(a), y = toNumber(b);
    if (x.kind() == Value::Kind::Int && y.kind() == Value::Kind::Int && op != QLatin1String("/")) {
        std::int64_t r = 0;
        const bool overflow = op == QLatin1String("+")   ? qAddOverflow(x.asInt(), y.asInt(), &r)
                              : op == QLatin1String("-") ? qSubOverflow(x.asInt(), y.asInt(), &r)
                                                         : qMulOverflow(x.asInt(), y.asInt(), &r);
        if (!overflow)
            return Value::integer(r);
    }
    const Decimal p = x.asDecimal(), q = y.asDecimal();
    if (op == QLatin1String("+"))
        return Value::number(p + q);
    if (op == QLatin1String("-"))
        return Value::number(p - q);
    if (op == QLatin1String("*"))
        return Value::number(p * q);
    if (q.isZero())
        throw ora::divisorIsZero();
    return Value::number(p / q);
}

// LIKE: % any run, _ any one character, `escape` makes the next one plain.
bool likeMatches(QStringView text, QStringView pattern, QChar escape)
{
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        const bool escaped = !escape.isNull() && p + 1 < pattern.size() && pattern[p] == escape;
        const QChar pc = p < pattern.size() ? pattern[escaped ? p + 1 : p] : QChar();
        if (p < pattern.size() && !escaped && pc == u'%') {
            starP = ++p;
            starT = t;
        } else if (p < pattern.size() && ((!escaped && pc == u'_') || pc == text[t])) {
            p += escaped ? 2 : 1;
            ++t;
        } else if (starP >= 0) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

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

// A pattern is read once a thread, not once a row: a check is tested on
// every row it guards.
const RegularExpression &regularExpression(const QString &pattern, const QString &parameter)
{
    constexpr std::size_t kept = 64;
    thread_local std::map<std::pair<QString, QString>, RegularExpression> read;
    auto key = std::make_pair(pattern, parameter);
    if (const auto it = read.find(key); it != read.end())
        return it->second;
    RegularExpression re(pattern, parameter);
    if (read.size() >= kept)
        read.clear();
    return read.emplace(std::move(key), std::move(re)).first->second;
}

// REGEXP_LIKE, a condition: unknown when the text or the pattern is NULL.
std::optional<bool> regexpLike(const Expr &e, EvalContext &ctx)
{
    if (e.args.size() < 2 || e.args.size() > 3)
        throw ora::invalidArgumentCount();
    std::vector<Value> a;
    for (const auto &arg : e.args)
        a.push_back(evaluate(*arg, ctx));
    if (a[0].isNull() || a[1].isNull())
        return std::nullopt;
    const RegularExpression &re = regularExpression(sqlText(a[1], ctx.db), matchParameter(a, 2, ctx.db));
    return re.matchesIn(sqlText(a[0], ctx.db));
}

// The names function() and test() answer; keep them together.
constexpr std::array<const char *, 16> modelledFunctions = {
    "TO_DATE", "TO_CHAR", "TO_NUMBER", "HEXTORAW",      "UPPER",        "LOWER",          "TRIM",        "LENGTH",
    "DECODE",  "SUBSTR",  "NVL",       "REGEXP_LIKE",   "REGEXP_SUBSTR", "REGEXP_INSTR", "REGEXP_REPLACE", "REGEXP_COUNT"};

Value function(const Expr &e, EvalContext &ctx)
{
    std::vector<Value> a;
    for (const auto &arg : e.args)
        a.push_back(evaluate(*arg, ctx));
    auto need = [&](std::size_t lo, std::size_t hi) {
        if (a.size() < lo || a.size() > hi)
            throw ora::invalidArgumentCount();
    };
    const QString &f = e.name;
    const Database &db = ctx.db;
    // The format model: the one given, else the session's.
    auto dateFormat = [&]() { return DateFormat(a.size() == 2 ? sqlText(a[1], db) : db.dateFormat); };
    if (f == QLatin1String("TO_DATE")) {
        need(1, 2);
        if (a[0].isNull() || (a.size() == 2 && a[1].isNull()))
            return Value();
        if (a[0].isNumber())
            throw ora::inconsistentTypes(QStringLiteral("DATE"), QStringLiteral("NUMBER"));
        // A date goes through text first, as Oracle does.
        return Value::date(dateFormat().parse(sqlText(a[0], db), currentLocalDate()));
    }
    if (f == QLatin1String("TO_CHAR")) {
        need(1, 2);
        if (a[0].isNull() || (a.size() == 2 && a[1].isNull()))
            return Value();
        if (a[0].kind() == Value::Kind::Date)
            return Value::text(dateFormat().format(a[0].dateSeconds()));
        if (a.size() == 2)  // number format models are not supported here
            throw ora::invalidNumberFormatModel();
        return Value::text(sqlText(a[0], db));
    }
    if (f == QLatin1String("TO_NUMBER")) {
        need(1, 1);
        return toNumber(a[0]);
    }
    if (f == QLatin1String("HEXTORAW")) {
        need(1, 1);
        return Value::text(a[0].toText().toUpper());
    }
    if (f == QLatin1String("UPPER") || f == QLatin1String("LOWER")) {
        need(1, 1);
        if (a[0].isNull())
            return a[0];
        const QString text = sqlText(a[0], db);
        return Value::text(f == QLatin1String("UPPER") ? text.toUpper() : text.toLower());
    }
    if (f == QLatin1String("TRIM")) {
        need(1, 1);
        return Value::text(sqlText(a[0], db).trimmed());
    }
    if (f == QLatin1String("LENGTH")) {
        need(1, 1);
        return a[0].isNull() ? Value() : Value::integer(sqlText(a[0], db).size());
    }
    if (f == QLatin1String("DECODE")) {
        // Unlike =, DECODE takes two NULLs for equal.
        if (a.size() < 3)
            throw ora::notEnoughArguments();
        for (std::size_t i = 1; i + 1 < a.size(); i += 2) {
            const bool same = (a[0].isNull() && a[i].isNull()) ||
                              (!a[0].isNull() && !a[i].isNull() && compareForCondition(a[0], a[i], ctx.db) == 0);
            if (same)
                return a[i + 1];
        }
        return a.size() % 2 == 0 ? a.back() : Value();
    }
    if (f == QLatin1String("SUBSTR")) {
        need(2, 3);
        if (a[0].isNull() || a[1].isNull() || (a.size() == 3 && a[2].isNull()))
            return Value();
        const QString r = substring(sqlText(a[0], ctx.db), wholeNumber(a[1]),
                                    a.size() == 3 ? std::optional<qsizetype>(wholeNumber(a[2])) : std::nullopt);
        return r.isEmpty() ? Value() : Value::text(r);
    }
    if (f == QLatin1String("NVL")) {
        need(2, 2);
        return a[0].isNull() ? a[1] : a[0];
    }
    // The REGEXP_ functions: positions count from 1, the empty text is NULL.
    if (f == QLatin1String("REGEXP_SUBSTR")) {
        need(2, 6);
        const auto position = regexpNumber(a, 2, 1, 1, anyNumber, db);
        const auto occurrence = regexpNumber(a, 3, 1, 1, anyNumber, db);
        const auto subexpression = regexpNumber(a, 5, 0, 0, maxSubexpression, db);
        if (a[0].isNull() || a[1].isNull() || !position || !occurrence || !subexpression)
            return Value();
        const RegularExpression &re = regularExpression(sqlText(a[1], db), matchParameter(a, 4, db));
        const QString text = sqlText(a[0], db);
        const auto found = re.occurrences(text, std::min(*position - 1, text.size() + 1), *occurrence);
        if (static_cast<qsizetype>(found.size()) < *occurrence || *subexpression > re.groupCount())
            return Value();
        const QString r = found.back().group(static_cast<int>(*subexpression));
        return r.isEmpty() ? Value() : Value::text(r);
    }
    if (f == QLatin1String("REGEXP_INSTR")) {
        need(2, 7);
        const auto position = regexpNumber(a, 2, 1, 1, anyNumber, db);
        const auto occurrence = regexpNumber(a, 3, 1, 1, anyNumber, db);
        const auto returnOption = regexpNumber(a, 4, 0, 0, anyNumber, db);
        const auto subexpression = regexpNumber(a, 6, 0, 0, maxSubexpression, db);
        if (a[0].isNull() || a[1].isNull() || !position || !occurrence || !returnOption || !subexpression)
            return Value();
        const RegularExpression &re = regularExpression(sqlText(a[1], db), matchParameter(a, 5, db));
        const QString text = sqlText(a[0], db);
        const auto found = re.occurrences(text, std::min(*position - 1, text.size() + 1), *occurrence);
        if (static_cast<qsizetype>(found.size()) < *occurrence || *subexpression > re.groupCount())
            return Value::integer(0);
        const int group = static_cast<int>(*subexpression);
        const qsizetype at = *returnOption == 0 ? found.back().groupStart(group) : found.back().groupEnd(group);
        return Value::integer(at < 0 ? 0 : at + 1);
    }
    if (f == QLatin1String("REGEXP_REPLACE")) {
        need(2, 6);
        const auto position = regexpNumber(a, 3, 1, 1, anyNumber, db);
        const auto occurrence = regexpNumber(a, 4, 0, 0, anyNumber, db);
        if (a[0].isNull() || !position || !occurrence)
            return Value();
        if (a[1].isNull())
            return a[0];
        const RegularExpression &re = regularExpression(sqlText(a[1], db), matchParameter(a, 5, db));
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
    if (f == QLatin1String("REGEXP_COUNT")) {
        need(2, 4);
        const auto position = regexpNumber(a, 2, 1, 1, anyNumber, db);
        if (a[0].isNull() || a[1].isNull() || !position)
            return Value();
        const RegularExpression &re = regularExpression(sqlText(a[1], db), matchParameter(a, 3, db));
        const QString text = sqlText(a[0], db);
        return Value::integer(
            static_cast<std::int64_t>(re.occurrences(text, std::min(*position - 1, text.size() + 1)).size()));
    }
    throw ora::invalidIdentifier(f);
}

} // namespace

namespace {

// The place of the match parameter of each REGEXP_ function.
std::optional<std::size_t> matchParameterAt(const QString &function)
{
    static const std::pair<const char *, std::size_t> places[] = {
        {"REGEXP_LIKE", 2}, {"REGEXP_SUBSTR", 4}, {"REGEXP_INSTR", 5}, {"REGEXP_REPLACE", 5}, {"REGEXP_COUNT", 3}};
    for (const auto &[name, at] : places)
        if (function == QLatin1String(name))
            return at;
    return std::nullopt;
}

// A written pattern the stand-in cannot read is one it does not model: the
// database that accepted the check may read it.
bool readsPattern(const Expr &e)
{
    const auto at = matchParameterAt(e.name);
    if (!at || e.args.size() < 2 || e.args[1]->kind != Expr::Literal || e.args[1]->value.isNull())
        return true;
    QString parameter;
    if (e.args.size() > *at) {
        if (e.args[*at]->kind != Expr::Literal)
            return true;
        parameter = e.args[*at]->value.toText();
    }
    try {
        RegularExpression(e.args[1]->value.toText(), parameter);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

bool modelsCondition(const Expr &e)
{
    if (e.kind == Expr::Function &&
        std::none_of(modelledFunctions.begin(), modelledFunctions.end(), [&](const char *f) { return e.name == QLatin1String(f); }))
        return false;
    if (e.kind == Expr::Function && !readsPattern(e))
        return false;
    return std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr &a) { return modelsCondition(*a); });
}

bool checkKeptUnenforced(const QString &condition)
{
    try {
        return !modelsCondition(*parseCondition(condition));
    } catch (const DbError &) {
        return false;
    }
}

Value nextValue(Database &db, const QString &name)
{
    const auto it = db.sequences.find(name);
    if (it == db.sequences.end())
        throw ora::sequenceNotFound();
    Sequence &s = it->second;
    const bool up = s.increment > 0;
    std::int64_t candidate = s.next;
    if (s.pastEnd(candidate)) {
        if (!s.cycle)
            throw up ? ora::sequenceExhausted(name) : ora::sequenceBelowMinimum(name);
        // A cycle starts again at its other end, with a new cache.
        candidate = up ? s.lowest() : s.highest();
        s.cachedLeft = 0;
    }
    const std::int64_t v = db.drawNumber(candidate);
    if (qAddOverflow(v, s.increment, &s.next)) {
        if (!s.cycle)
            throw up ? ora::sequenceExhausted(name) : ora::sequenceBelowMinimum(name);
        s.next = up ? s.lowest() : s.highest();
    }
    // An empty cache takes the next CACHE numbers (one for NOCACHE) that are
    // left before the end; LAST_NUMBER is the first number beyond them.
    if (s.cachedLeft == 0) {
        std::int64_t left = 0;  // numbers from v to the end, v included
        if (qSubOverflow(up ? s.highest() : v, up ? v : s.lowest(), &left) || left / std::abs(s.increment) >= s.cache)
            left = std::max<std::int64_t>(s.cache, 1);
        else
            left = left / std::abs(s.increment) + 1;
        s.cachedLeft = left;
        std::int64_t span = 0;
        if (qMulOverflow(left, s.increment, &span) || qAddOverflow(v, span, &s.lastNumber))
            s.lastNumber = up ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    --s.cachedLeft;
    s.current = v;
    db.changed = true;
    return Value::integer(v);
}

void bind(Expr &e, const Scope &scope)
{
    switch (e.kind) {
    case Expr::Column: {
        if (!scope.columns)
            throw ora::columnNotAllowed();
        if (!e.qualifier.isEmpty() && e.qualifier != scope.table && e.qualifier != scope.alias)
            throw ora::invalidIdentifier(e.qualifier, e.name);
        e.boundColumn = -1;
        for (std::size_t i = 0; i < scope.columns->size(); ++i)
            if ((*scope.columns)[i].name == e.name)
                e.boundColumn = static_cast<int>(i);
        if (e.boundColumn < 0) {
            if (!e.qualifier.isEmpty())
                throw ora::invalidIdentifier(e.qualifier, e.name);
            throw ora::invalidIdentifier(e.name);
        }
        return;
    }
    case Expr::CountStar:
    case Expr::Aggregate:
        if (!scope.aggregatesAllowed)
            throw ora::groupFunctionNotAllowed();
        if (e.kind == Expr::Aggregate) {
            Scope inner = scope;
            inner.aggregatesAllowed = false;
            bind(*e.args[0], inner);
        }
        return;
    case Expr::Subquery:
        return;  // bound when it runs, against its own table
    default:
        for (auto &a : e.args)
            bind(*a, scope);
    }
}

namespace {

void checkLongUnder(const Expr &e, const std::vector<Column> &columns, Expr::Kind parent)
{
    if (e.kind == Expr::Column && e.boundColumn >= 0 &&
        columns[static_cast<std::size_t>(e.boundColumn)].type.isLong()) {
        if (parent == Expr::IsNull)
            return;
        if (parent == Expr::Function || parent == Expr::Binary || parent == Expr::Negate)
            throw ora::inconsistentTypes(QStringLiteral("CHAR"), QStringLiteral("LONG"));
        if (parent == Expr::Aggregate)
            throw ora::inconsistentTypes(QStringLiteral("-"), QStringLiteral("LONG"));
        throw ora::illegalLong();
    }
    if (e.kind == Expr::Subquery)
        return;  // checked when it runs, against its own table
    for (const auto &a : e.args)
        checkLongUnder(*a, columns, e.kind);
}

} // namespace

void checkLongUse(const Expr &e, const std::vector<Column> &columns, bool selectItem)
{
    if (selectItem && e.kind == Expr::Column)
        return;
    checkLongUnder(e, columns, selectItem ? Expr::Function : Expr::Compare);
}

bool containsAggregate(const Expr &e)
{
    if (e.kind == Expr::CountStar || e.kind == Expr::Aggregate)
        return true;
    for (const auto &a : e.args)
        if (containsAggregate(*a))
            return true;
    return false;
}

bool containsColumn(const Expr &e)
{
    if (e.kind == Expr::Column)
        return true;
    if (e.kind == Expr::Aggregate || e.kind == Expr::CountStar)
        return false;
    for (const auto &a : e.args)
        if (containsColumn(*a))
            return true;
    return false;
}

Value evaluate(const Expr &e, EvalContext &ctx)
{
    switch (e.kind) {
    case Expr::Literal:
        return e.value;
    case Expr::Column:
        return (*ctx.row)[static_cast<std::size_t>(e.boundColumn)];
    case Expr::Sysdate:
        return Value::date(ctx.db.statementDate());
    case Expr::CurrentUser:
        return Value::text(ctx.db.user);
    case Expr::SessionTimeZone:
        return Value::text(ctx.db.currentTimeZone());
    case Expr::NextVal: {
        // Every NEXTVAL of one row gives the same number.
        for (const auto &[sequence, v] : ctx.drawn)
            if (sequence == e.name)
                return v;
        Value v = nextValue(ctx.db, e.name);
        ctx.drawn.emplace_back(e.name, v);
        return v;
    }
    case Expr::CurrVal: {
        const auto it = ctx.db.sequences.find(e.name);
        if (it == ctx.db.sequences.end())
            throw ora::sequenceNotFound();
        if (!it->second.current)
            throw ora::currvalNotDefined(e.name);
        return Value::integer(*it->second.current);
    }
    case Expr::Negate: {
        const Value v = evaluate(*e.args[0], ctx);
        if (v.isNull())
            return v;
        const Value n = toNumber(v);
        return negated(n);
    }
    case Expr::Binary:
        return arithmetic(e.op, evaluate(*e.args[0], ctx), evaluate(*e.args[1], ctx), ctx.db);
    case Expr::Function:
        return function(e, ctx);
    case Expr::Subquery:
        return scalarSubquery(e.subquery, ctx.db);
    case Expr::Case: {
        const std::size_t from = e.negated ? 1 : 0;
        const Value operand = e.negated ? evaluate(*e.args[0], ctx) : Value();
        for (std::size_t i = from; i + 1 < e.args.size(); i += 2) {
            const bool hit = e.negated ? (!operand.isNull() && compareForCondition(operand, evaluate(*e.args[i], ctx), ctx.db) == 0)
                                       : test(*e.args[i], ctx) == true;
            if (hit)
                return evaluate(*e.args[i + 1], ctx);
        }
        return evaluate(*e.args.back(), ctx);
    }
    case Expr::RowNum:
        return Value::integer(ctx.rownum);
    case Expr::CountStar:
    case Expr::Aggregate:
        if (ctx.aggregates)
            if (const auto it = ctx.aggregates->find(&e); it != ctx.aggregates->end())
                return it->second;
        throw ora::groupFunctionNotAllowed();
    default:
        break;
    }
    if (isCondition(e.kind))
        throw ora::missingRightParenthesis();
    throw ora::invalidStatement();
}

std::optional<bool> test(const Expr &e, EvalContext &ctx)
{
    switch (e.kind) {
    case Expr::Compare: {
        const Value a = evaluate(*e.args[0], ctx), b = evaluate(*e.args[1], ctx);
        if (a.isNull() || b.isNull())
            return std::nullopt;
        const int c = compareForCondition(a, b, ctx.db);
        if (e.op == QLatin1String("="))
            return c == 0;
        if (e.op == QLatin1String("<>"))
            return c != 0;
        if (e.op == QLatin1String("<"))
            return c < 0;
        if (e.op == QLatin1String(">"))
            return c > 0;
        if (e.op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    case Expr::And: {
        const auto a = test(*e.args[0], ctx);
        if (a == false)
            return false;
        const auto b = test(*e.args[1], ctx);
        if (b == false)
            return false;
        if (a && b)
            return true;
        return std::nullopt;
    }
    case Expr::Or: {
        const auto a = test(*e.args[0], ctx);
        if (a == true)
            return true;
        const auto b = test(*e.args[1], ctx);
        if (b == true)
            return true;
        if (a && b)
            return false;
        return std::nullopt;
    }
    case Expr::Not: {
        const auto a = test(*e.args[0], ctx);
        if (!a)
            return std::nullopt;
        return !*a;
    }
    case Expr::IsNull:
        return evaluate(*e.args[0], ctx).isNull() != e.negated;
    case Expr::Like: {
        const Value v = evaluate(*e.args[0], ctx), pattern = evaluate(*e.args[1], ctx);
        const Value escape = e.args.size() > 2 ? evaluate(*e.args[2], ctx) : Value();
        if (v.isNull() || pattern.isNull())
            return std::nullopt;
        const QString esc = escape.isNull() ? QString() : sqlText(escape, ctx.db);
        if (esc.size() > 1)
            throw ora::escapeCharacterLength();
        const bool match = likeMatches(sqlText(v, ctx.db), sqlText(pattern, ctx.db), esc.isEmpty() ? QChar() : esc[0]);
        return match != e.negated;
    }
    case Expr::Between: {
        const Value v = evaluate(*e.args[0], ctx), lo = evaluate(*e.args[1], ctx), hi = evaluate(*e.args[2], ctx);
        if (v.isNull())
            return std::nullopt;
        const std::optional<bool> above = lo.isNull() ? std::nullopt : std::optional<bool>(compareForCondition(v, lo, ctx.db) >= 0);
        const std::optional<bool> below = hi.isNull() ? std::nullopt : std::optional<bool>(compareForCondition(v, hi, ctx.db) <= 0);
        if ((above && !*above) || (below && !*below))
            return e.negated;
        if (!above || !below)
            return std::nullopt;
        return !e.negated;
    }
    case Expr::Exists:
        return !subqueryColumn(e.subquery, ctx.db, true).empty();
    case Expr::InList: {
        const Value v = evaluate(*e.args[0], ctx);
        if (v.isNull())
            return std::nullopt;
        bool unknown = false;
        const bool fromQuery = e.args.size() == 2 && e.args[1]->kind == Expr::Subquery;
        const std::vector<Value> listed = fromQuery ? subqueryColumn(e.args[1]->subquery, ctx.db, false) : std::vector<Value>{};
        const std::size_t count = fromQuery ? listed.size() : e.args.size() - 1;
        for (std::size_t i = 0; i < count; ++i) {
            const Value w = fromQuery ? listed[i] : evaluate(*e.args[i + 1], ctx);
            if (w.isNull()) {
                unknown = true;
                continue;
            }
            if (compareForCondition(v, w, ctx.db) == 0)
                return !e.negated;
        }
        if (unknown)
            return std::nullopt;
        return e.negated;
    }
    case Expr::Function:
        if (e.name == QLatin1String("REGEXP_LIKE"))
            return regexpLike(e, ctx);
        throw ora::invalidRelationalOperator();
    default:
        // A bare value where a condition belongs.
        throw ora::invalidRelationalOperator();
    }
}

} // namespace dbu::emulator
