// The open result of a query: rows read in place from its one table or view,
// filtered, grouped and ordered as the select asks, one row computed at a
// time where nothing forces them all to be made when the query opens.

#include "emulator/execution/Cursor.h"

#include "emulator/execution/Evaluator.h"
#include "emulator/OracleErrors.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace dbu::emulator {

namespace {

// The parts of a condition joined by AND at its top, in the order they are tested.
void conjuncts(const Expr &e, std::vector<const Expr *> &out)
{
    if (e.kind == Expr::And) {
        for (const ExprPtr &a : e.args)
            conjuncts(*a, out);
    } else {
        out.push_back(&e);
    }
}

bool isOwnColumn(const Expr &e, const SelectStmt &s)
{
    return e.kind == Expr::Column && (e.qualifier.isEmpty() || e.qualifier == s.from || e.qualifier == s.fromAlias);
}

bool isText(const Expr &e) { return e.kind == Expr::Literal && e.value.kind() == Value::Kind::Text; }

// COLUMN = 'text', 'text' = COLUMN or COLUMN IN ('text', …) on the query's
// own table or view: the column and the names it may hold.
std::optional<std::pair<QString, QStringList>> requiredName(const Expr &e, const SelectStmt &s)
{
    if (e.kind == Expr::InList && !e.negated && !e.subquery && e.args.size() > 1 && isOwnColumn(*e.args[0], s)) {
        QStringList names;
        for (std::size_t i = 1; i < e.args.size(); ++i) {
            if (!isText(*e.args[i]))
                return std::nullopt;
            names << e.args[i]->value.textRef();
        }
        return std::pair(e.args[0]->name, names);
    }
    if (e.kind != Expr::Compare || e.op != Expr::Op::Equal)
        return std::nullopt;
    for (std::size_t i = 0; i < 2; ++i)
        if (isOwnColumn(*e.args[i], s) && isText(*e.args[1 - i]))
            return std::pair(e.args[i]->name, QStringList{e.args[1 - i]->value.textRef()});
    return std::nullopt;
}

// What a dictionary view may leave out: the names its WHERE requires, taken
// from the leading parts of its top-level AND. A row that fails one of them
// fails the condition before any later part is tested on it, so a part that
// would raise an error on such a row is never reached, with or without it.
NameFilter requiredNames(const SelectStmt &s)
{
    NameFilter filter;
    if (!s.where)
        return filter;
    std::vector<const Expr *> parts;
    conjuncts(*s.where, parts);
    for (const Expr *part : parts) {
        auto required = requiredName(*part, s);
        if (!required)
            break;
        filter.push_back(std::move(*required));
    }
    return filter;
}

} // namespace

Cursor::Cursor(Database &db, std::shared_ptr<SelectStmt> select) : m_db(db), m_select(std::move(select))
{
    const std::vector<Column> &columns = openSource();
    const Scope scope{&columns, m_select->from, m_select->fromAlias, true};
    const bool aggregate = bindItems(scope, columns);
    bindClauses(scope, columns, aggregate);
    produceRows(aggregate);
    seek(0);
}

const std::vector<Column> &Cursor::openSource()
{
    const SelectStmt &s = *m_select;
    // Another schema's table gives the rows; names in the query (sequences
    // among them) stay the session's own, as Oracle resolves them.
    const Database *source = m_db.schema(s.owner);
    const bool dictionaryOwner = s.owner == QLatin1String("SYS") || s.owner == QLatin1String("PUBLIC");
    if (const Table *t = source ? source->findTable(s.from) : nullptr) {
        m_store = &t->rows;
        return t->columns;
    }
    if ((source == &m_db || dictionaryOwner) && (m_view = dictionaryView(m_db, s.from, requiredNames(s)))) {
        m_rows = &m_view->rows;
        return *m_view->columns;
    }
    throw ora::tableNotFound();
}

bool Cursor::bindItems(const Scope &scope, const std::vector<Column> &columns)
{
    SelectStmt &s = *m_select;
    bool aggregate = false;
    for (SelectItem &item : s.items) {
        if (item.star) {
            if (!item.starQualifier.isEmpty() && item.starQualifier != s.from && item.starQualifier != s.fromAlias)
                throw ora::invalidIdentifier(item.starQualifier);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                m_items.push_back(nullptr);
                m_direct.push_back(static_cast<int>(i));
                m_names << columns[i].name;
            }
            continue;
        }
        bind(*item.expr, scope);
        checkLongUse(*item.expr, columns, true);
        aggregate = aggregate || containsAggregate(*item.expr);
        m_items.push_back(item.expr.get());
        m_direct.push_back(item.expr->kind == Expr::Column ? item.expr->boundColumn : -1);
        m_names << (item.alias.isEmpty() ? item.expr->sourceText : item.alias);
    }
    return aggregate;
}

void Cursor::bindClauses(const Scope &scope, const std::vector<Column> &columns, bool aggregate)
{
    SelectStmt &s = *m_select;
    Scope rowScope = scope;
    rowScope.aggregatesAllowed = false;
    if (s.where) {
        bind(*s.where, rowScope);
        checkLongUse(*s.where, columns, false);
    }
    for (ExprPtr &g : s.groupBy) {
        bind(*g, rowScope);
        checkLongUse(*g, columns, false);
    }
    if (s.having) {
        bind(*s.having, scope);
        checkLongUse(*s.having, columns, false);
    }
    const bool grouped = !s.groupBy.empty() || s.having;
    for (OrderItem &o : s.orderBy) {
        if (!(o.expr->kind == Expr::Literal && o.expr->value.kind() == Value::Kind::Int)) {
            bind(*o.expr, aggregate || grouped ? scope : rowScope);
            checkLongUse(*o.expr, columns, false);
        }
    }
}

void Cursor::produceRows(bool aggregate)
{
    const SelectStmt &s = *m_select;
    if (!s.groupBy.empty() || s.having) {
        materialiseGroups(false);
    } else if (aggregate) {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const Expr *e = m_items[i];
            if (!e || (!containsAggregate(*e) && containsColumn(*e)))
                throw ora::notSingleGroup();
        }
        // One row: ordering it changes nothing, but a column outside an
        // aggregate has no value to order by.
        for (const OrderItem &o : s.orderBy)
            if (containsColumn(*o.expr))
                throw ora::notGroupByExpression();
        materialiseGroups(true);
    } else if (!s.orderBy.empty() || s.distinct || (s.where && containsRowNum(*s.where)) ||
               std::any_of(m_items.begin(), m_items.end(), [](const Expr *e) { return e && containsRowNum(*e); })) {
        materialiseOrdered();
    }
}

int Cursor::columnIndex(const QString &name) const
{
    for (qsizetype i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool Cursor::matches(std::size_t index)
{
    if (m_projected || !m_select->where)
        return true;
    EvalContext ctx{m_db, &sourceRow(index)};
    return test(*m_select->where, ctx) == true;
}

const Row &Cursor::sourceRow(std::size_t i)
{
    if (!m_store)
        return (*m_rows)[i];
    if (m_decodedIndex != i) {
        m_store->read(i, m_decoded);
        m_decodedIndex = i;
    }
    return m_decoded;
}

Row Cursor::project(const Row &source, std::int64_t rownum)
{
    Row out;
    out.reserve(m_items.size());
    EvalContext ctx{m_db, &source};
    ctx.rownum = rownum;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        out.push_back(m_direct[i] >= 0 ? source[static_cast<std::size_t>(m_direct[i])] : evaluate(*m_items[i], ctx));
    return out;
}

void Cursor::seek(std::size_t from)
{
    m_pos = from;
    while (m_pos < sourceSize() && !matches(m_pos))
        ++m_pos;
    if (m_pos < sourceSize())
        m_current = m_projected ? (*m_rows)[m_pos] : project(sourceRow(m_pos));
    else
        m_current.assign(m_items.size(), Value());
}

void Cursor::next()
{
    if (!atEnd())
        seek(m_pos + 1);
}

std::int64_t Cursor::rowCount()
{
    if (!m_count) {
        std::int64_t n = 0;
        for (std::size_t i = 0; i < sourceSize(); ++i)
            n += matches(i) ? 1 : 0;
        m_count = n;
    }
    return *m_count;
}

namespace {

bool containsRowNumIn(const Expr &e)
{
    if (e.kind == Expr::RowNum)
        return true;
    return std::any_of(e.args.begin(), e.args.end(), [](const ExprPtr &a) { return containsRowNumIn(*a); });
}

void collectAggregates(const Expr &e, std::vector<const Expr *> &out)
{
    if (e.kind == Expr::CountStar || e.kind == Expr::Aggregate) {
        out.push_back(&e);
        return;
    }
    for (const ExprPtr &a : e.args)
        collectAggregates(*a, out);
}

// COUNT(*), COUNT, SUM, MAX or MIN over the rows of a group, each read by
// `rowAt` from its position in the source.
template <class RowAt>
Value aggregateOver(const Expr &e, const std::vector<std::size_t> &rows, Database &db, RowAt rowAt)
{
    if (e.kind == Expr::CountStar)
        return Value::integer(static_cast<std::int64_t>(rows.size()));
    std::int64_t count = 0;
    Value best, sum;
    for (std::size_t r : rows) {
        EvalContext ctx{db, &rowAt(r)};
        const Value v = evaluate(*e.args[0], ctx);
        if (v.isNull())
            continue;
        ++count;
        if (e.name == QLatin1String("SUM")) {
            const Value n = toNumber(v);
            sum = sum.isNull() ? n : Value::number(sum.asDecimal() + n.asDecimal());
        } else if (best.isNull()) {
            best = v;
        } else {
            const int c = compareValues(v, best);
            if ((e.name == QLatin1String("MAX") && c > 0) || (e.name == QLatin1String("MIN") && c < 0))
                best = v;
        }
    }
    if (e.name == QLatin1String("COUNT"))
        return Value::integer(count);
    return e.name == QLatin1String("SUM") ? sum : best;
}

std::string rowKey(const Row &values)
{
    std::string key;
    for (const Value &v : values)
        appendKey(key, v);
    return key;
}

} // namespace

bool Cursor::containsRowNum(const Expr &e) { return containsRowNumIn(e); }

// The rows of an aggregate query: one per group of equal GROUP BY values
// (without GROUP BY one for all rows, even none), HAVING applied, each item
// evaluated with its group's aggregates.
void Cursor::materialiseGroups(bool oneGroup)
{
    const SelectStmt &s = *m_select;
    std::vector<const Expr *> aggregates;
    for (const Expr *e : m_items)
        if (e)
            collectAggregates(*e, aggregates);
    if (s.having)
        collectAggregates(*s.having, aggregates);
    for (const OrderItem &o : s.orderBy)
        collectAggregates(*o.expr, aggregates);
    // Each group holds its rows' positions, which are read again for each
    // aggregate: a table's rows are decoded one at a time, not copied.
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::string, std::size_t> index;
    if (oneGroup)
        groups.emplace_back();
    for (std::size_t r = 0; r < sourceSize(); ++r) {
        if (!matches(r))
            continue;
        if (oneGroup) {
            groups[0].push_back(r);
            continue;
        }
        const Row &row = sourceRow(r);
        Row key;
        EvalContext ctx{m_db, &row};
        for (const ExprPtr &g : s.groupBy)
            key.push_back(evaluate(*g, ctx));
        const auto [it, added] = index.emplace(rowKey(key), groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(r);
    }
    // A group of no rows evaluates its items on a row of NULLs.
    const Row none(sourceSize() == 0 ? 0 : sourceRow(0).size());
    const auto rowAt = [this](std::size_t r) -> const Row & { return sourceRow(r); };
    std::vector<std::pair<Row, Row>> out;  // order keys, projected row
    for (const auto &group : groups) {
        std::map<const Expr *, Value> values;
        for (const Expr *a : aggregates)
            values[a] = aggregateOver(*a, group, m_db, rowAt);
        const Row first = group.empty() ? none : sourceRow(group.front());
        EvalContext ctx{m_db, &first};
        ctx.aggregates = &values;
        if (s.having && test(*s.having, ctx) != true)
            continue;
        Row projected;
        for (const Expr *e : m_items) {
            if (!e)
                throw ora::notGroupByExpression();
            projected.push_back(evaluate(*e, ctx));
        }
        out.emplace_back(orderKeys(projected, ctx), std::move(projected));
    }
    keepOrdered(out);
}

// The rows of a query that orders them, numbers them (ROWNUM) or keeps only
// distinct ones.
void Cursor::materialiseOrdered()
{
    std::vector<std::pair<Row, Row>> out;  // order keys, projected row
    std::int64_t accepted = 0;
    for (std::size_t r = 0; r < sourceSize(); ++r) {
        const Row &row = sourceRow(r);
        EvalContext ctx{m_db, &row};
        ctx.rownum = accepted + 1;
        if (m_select->where && test(*m_select->where, ctx) != true)
            continue;
        ++accepted;
        Row projected = project(row, accepted);
        out.emplace_back(orderKeys(projected, ctx), std::move(projected));
    }
    keepOrdered(out);
}

Row Cursor::orderKeys(const Row &projected, EvalContext &ctx)
{
    Row keys;
    for (const OrderItem &o : m_select->orderBy) {
        if (o.expr->kind == Expr::Literal && o.expr->value.kind() == Value::Kind::Int) {
            const std::int64_t k = o.expr->value.asInt();
            if (k < 1 || k > static_cast<std::int64_t>(m_items.size()))
                throw ora::orderByItemNotInSelectList();
            keys.push_back(projected[static_cast<std::size_t>(k - 1)]);
        } else {
            keys.push_back(evaluate(*o.expr, ctx));
        }
    }
    return keys;
}

// Sorts rows by their order keys (NULLs last), drops repeated ones for
// DISTINCT, and makes them the cursor's rows.
void Cursor::keepOrdered(std::vector<std::pair<Row, Row>> &rows)
{
    const auto &order = m_select->orderBy;
    std::stable_sort(rows.begin(), rows.end(), [&](const auto &a, const auto &b) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Value &x = a.first[i], &y = b.first[i];
            int c = 0;
            if (x.isNull() || y.isNull())
                c = x.isNull() == y.isNull() ? 0 : (x.isNull() ? 1 : -1);
            else
                c = compareValues(x, y);
            if (order[i].descending)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    std::unordered_set<std::string> seen;
    for (auto &[keys, projected] : rows)
        if (!m_select->distinct || seen.insert(rowKey(projected)).second)
            m_owned.push_back(std::move(projected));
    m_rows = &m_owned;
    m_store = nullptr;
    m_projected = true;
}

} // namespace dbu::emulator
