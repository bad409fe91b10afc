// Evaluates expressions and conditions over a row, with Oracle's three-valued
// logic, its implicit conversions and its comparison rules for texts, numbers
// and dates.

#include "emulator/execution/Evaluator.h"

#include "emulator/execution/Functions.h"
#include "emulator/OracleErrors.h"
#include "emulator/sql/Parser.h"
#include "emulator/execution/RegularExpression.h"

#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dbu::emulator {

namespace {

bool isCondition(Expr::Kind k)
{
    return k == Expr::Compare || k == Expr::And || k == Expr::Or || k == Expr::Not || k == Expr::IsNull ||
           k == Expr::InList || k == Expr::Like || k == Expr::Between || k == Expr::Exists;
}

} // namespace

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

namespace {

using Op = Expr::Op;

// A date less a date gives days; a date and days give a date.
Value dateArithmetic(Op op, const Value &a, const Value &b)
{
    const Decimal secondsPerDay = Decimal::fromInt(86400);
    if (a.kind() == Value::Kind::Date && b.kind() == Value::Kind::Date && op == Op::Subtract)
        return Value::number(Decimal::fromInt(a.dateSeconds() - b.dateSeconds()) / secondsPerDay);
    if (a.kind() != Value::Kind::Date || (op != Op::Add && op != Op::Subtract))
        throw ora::inconsistentTypes(QStringLiteral("NUMBER"), QStringLiteral("DATE"));
    Decimal days = toNumber(b).asDecimal();
    if (op == Op::Subtract)
        days = -days;
    const auto seconds = (days * secondsPerDay).roundedToScale(0).toInt64();
    const std::int64_t result = a.dateSeconds() + seconds.value_or(0);
    if (!seconds || result < 0 || result >= maxDateSeconds)
        throw ora::dateOutOfRange();
    return Value::date(result);
}

Value arithmetic(Op op, const Value &a, const Value &b, const Database &db)
{
    if (op == Op::Concatenate)
        return Value::text(sqlText(a, db) + sqlText(b, db));
    if (a.isNull() || b.isNull())
        return Value();
    if (a.kind() == Value::Kind::Date || b.kind() == Value::Kind::Date)
        return dateArithmetic(op, a, b);
    const Value x = toNumber(a), y = toNumber(b);
    // Whole numbers stay whole while they fit; a quotient is a decimal.
    if (x.kind() == Value::Kind::Int && y.kind() == Value::Kind::Int && op != Op::Divide) {
        std::int64_t r = 0;
        const bool overflow = op == Op::Add        ? qAddOverflow(x.asInt(), y.asInt(), &r)
                              : op == Op::Subtract ? qSubOverflow(x.asInt(), y.asInt(), &r)
                                                   : qMulOverflow(x.asInt(), y.asInt(), &r);
        if (!overflow)
            return Value::integer(r);
    }
    const Decimal p = x.asDecimal(), q = y.asDecimal();
    switch (op) {
    case Op::Add:
        return Value::number(p + q);
    case Op::Subtract:
        return Value::number(p - q);
    case Op::Multiply:
        return Value::number(p * q);
    default:
        if (q.isZero())
            throw ora::divisorIsZero();
        return Value::number(p / q);
    }
}

// What a comparison says of the order `c` of its two sides.
bool compared(Op op, int c)
{
    switch (op) {
    case Op::Equal:
        return c == 0;
    case Op::NotEqual:
        return c != 0;
    case Op::Less:
        return c < 0;
    case Op::Greater:
        return c > 0;
    case Op::LessOrEqual:
        return c <= 0;
    default:
        return c >= 0;
    }
}

// The arguments of a call, evaluated in order.
std::vector<Value> arguments(const Expr &e, EvalContext &ctx)
{
    std::vector<Value> a;
    a.reserve(e.args.size());
    for (const auto &arg : e.args)
        a.push_back(evaluate(*arg, ctx));
    return a;
}

// The type of what an expression gives, as far as the functions that count
// bytes or show them need it: which character set its text is in, and
// whether it is stored.
ArgumentType typeOf(const Expr &e)
{
    switch (e.kind) {
    case Expr::Column:
        return {e.declaredType.value_or(ColumnType::Varchar2), true};
    case Expr::Literal:
        return {e.value.isNumber() ? ColumnType::Number : e.declaredType.value_or(ColumnType::Char), false};
    case Expr::Sysdate:
        return {ColumnType::Date, false};
    case Expr::NextVal:
    case Expr::CurrVal:
    case Expr::Negate:
    case Expr::RowNum:
    case Expr::CountStar:
        return {ColumnType::Number, false};
    case Expr::Binary: {
        if (e.ops.back() != Expr::Op::Concatenate)
            return {ColumnType::Number, false};
        const bool national = std::any_of(e.args.begin(), e.args.end(), [](const ExprPtr &a) {
            return characterSetKindOf(typeOf(*a).base) == TextSet::National;
        });
        return {national ? ColumnType::NVarchar2 : ColumnType::Varchar2, false};
    }
    case Expr::Function:
        if (const BuiltinFunction *f = builtinOf(e)) {
            switch (f->result) {
            case FunctionResult::Text:
                return {ColumnType::Varchar2, false};
            case FunctionResult::NationalText:
                return {ColumnType::NVarchar2, false};
            case FunctionResult::Number:
                return {ColumnType::Number, false};
            case FunctionResult::Date:
                return {ColumnType::Date, false};
            case FunctionResult::AsFirst:
                if (!e.args.empty())
                    return {typeOf(*e.args[0]).base, false};
                break;
            }
        }
        return {ColumnType::Varchar2, false};
    default:
        return {ColumnType::Varchar2, false};
    }
}

// A call as a value: its arguments first, then what the built-in makes of them.
Value call(const Expr &e, EvalContext &ctx)
{
    const std::vector<Value> a = arguments(e, ctx);
    const BuiltinFunction *f = builtinOf(e);
    if (!f || (!f->value && !f->typed))
        throw ora::invalidIdentifier(e.name);
    checkArgumentCount(*f, a.size());
    if (f->value)
        return f->value(a, ctx.db);
    std::vector<ArgumentType> types;
    types.reserve(e.args.size());
    for (const ExprPtr &arg : e.args)
        types.push_back(typeOf(*arg));
    return f->typed(a, types, ctx.db);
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

// A written pattern the stand-in cannot read is one it does not model: the
// database that accepted the check may read it.
bool readsPattern(const Expr &e)
{
    const BuiltinFunction &f = *builtinOf(e);
    if (f.matchParameterAt < 0 || e.args.size() < 2 || e.args[1]->kind != Expr::Literal ||
        e.args[1]->value.isNull())
        return true;
    const auto at = static_cast<std::size_t>(f.matchParameterAt);
    QString parameter;
    if (e.args.size() > at) {
        if (e.args[at]->kind != Expr::Literal)
            return true;
        parameter = e.args[at]->value.toText();
    }
    try {
        readRegularExpression(e.args[1]->value.toText(), parameter);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

bool modelsCondition(const Expr &e)
{
    if (e.kind == Expr::Function && (!builtinOf(e) || !readsPattern(e)))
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
    const bool up = s.ascending();
    Decimal candidate = s.next;
    if (s.pastEnd(candidate)) {
        // A used-up sequence stays where it stands: every later NEXTVAL
        // fails the same way.
        if (!s.cycle)
            throw up ? ora::sequenceExhausted(name) : ora::sequenceBelowMinimum(name);
        // A cycle starts again at its other end, with a new cache.
        candidate = s.restartValue();
        s.cachedLeft = Decimal();
    }
    const Decimal v = db.drawNumber(candidate);
    s.next = v + s.increment;
    if (s.cycle && s.pastEnd(s.next))
        s.next = s.restartValue();
    // An empty cache takes the next CACHE numbers (one for NOCACHE) that are
    // left before the end; LAST_NUMBER is the first number beyond them. For
    // a sequence whose last cache reaches its end that is one step past the
    // end: the documentation does not say what LAST_NUMBER shows once a
    // sequence is used up, and this is the number its disk would hold.
    if (s.cachedLeft.isZero()) {
        const Decimal cache = s.cache.isZero() ? Decimal::fromInt(1) : s.cache;
        const Decimal left = s.numbersLeft(v);
        s.cachedLeft = left.compare(cache) < 0 ? left : cache;
        s.lastNumber = v + s.cachedLeft * s.increment;
    }
    s.cachedLeft = s.cachedLeft - Decimal::fromInt(1);
    s.current = v;
    db.changed = true;
    return Value::number(v);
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
        e.declaredType = (*scope.columns)[static_cast<std::size_t>(e.boundColumn)].type.base;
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
        return Value::number(*it->second.current);
    }
    case Expr::Negate: {
        const Value v = evaluate(*e.args[0], ctx);
        if (v.isNull())
            return v;
        const Value n = toNumber(v);
        return negated(n);
    }
    case Expr::Binary: {
        Value v = evaluate(*e.args[0], ctx);
        for (std::size_t i = 1; i < e.args.size(); ++i)
            v = arithmetic(e.ops[i - 1], v, evaluate(*e.args[i], ctx), ctx.db);
        return v;
    }
    case Expr::Function:
        return call(e, ctx);
    case Expr::Subquery:
        return scalarSubquery(e.subquery, ctx.db);
    case Expr::Case: {
        const std::size_t from = e.hasOperand ? 1 : 0;
        const Value operand = e.hasOperand ? evaluate(*e.args[0], ctx) : Value();
        for (std::size_t i = from; i + 1 < e.args.size(); i += 2) {
            const bool hit = e.hasOperand ? (!operand.isNull() && compareForCondition(operand, evaluate(*e.args[i], ctx), ctx.db) == 0)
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
        return compared(e.op, compareForCondition(a, b, ctx.db));
    }
    case Expr::And:
    case Expr::Or: {
        // AND: false if any is, OR: true if any is; else unknown if any is.
        const bool decisive = e.kind == Expr::Or;
        bool unknown = false;
        for (const ExprPtr &a : e.args) {
            const auto v = test(*a, ctx);
            if (v == decisive)
                return decisive;
            unknown = unknown || !v;
        }
        if (unknown)
            return std::nullopt;
        return !decisive;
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
    case Expr::Function: {
        // A call as a condition: its count first, then its arguments.
        const BuiltinFunction *f = builtinOf(e);
        if (!f || !f->condition)
            throw ora::invalidRelationalOperator();
        checkArgumentCount(*f, e.args.size());
        return f->condition(arguments(e, ctx), ctx.db);
    }
    default:
        // A bare value where a condition belongs.
        throw ora::invalidRelationalOperator();
    }
}

} // namespace dbu::emulator
