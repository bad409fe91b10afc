#include "Cursor.h"

#include "Evaluator.h"
#include "OracleErrors.h"

#include <algorithm>

namespace dbu::emulator {

Cursor::Cursor(Database &db, std::shared_ptr<SelectStmt> select) : m_db(db), m_select(std::move(select))
{
    SelectStmt &s = *m_select;
    const std::vector<Column> *columns = nullptr;
    // Another schema's table gives the rows; names in the query (sequences
    // among them) stay the session's own, as Oracle resolves them.
    const Database *source = db.schema(s.owner);
    const bool dictionaryOwner = s.owner == QLatin1String("SYS") || s.owner == QLatin1String("PUBLIC");
    if (const Table *t = source ? source->findTable(s.from) : nullptr) {
        m_rows = &t->rows;
        columns = &t->columns;
    } else if ((source == &db || dictionaryOwner) && (m_view = dictionaryView(db, s.from))) {
        m_rows = &m_view->rows;
        columns = &m_view->columns;
    } else {
        throw ora::tableNotFound();
    }
    Scope scope{columns, s.from, s.fromAlias, true};
    bool aggregate = false;
    for (SelectItem &item : s.items) {
        if (item.star) {
            if (!item.starQualifier.isEmpty() && item.starQualifier != s.from && item.starQualifier != s.fromAlias)
                throw ora::invalidIdentifier(item.starQualifier);
            for (std::size_t i = 0; i < columns->size(); ++i) {
                m_items.push_back(nullptr);
                m_direct.push_back(static_cast<int>(i));
                m_names << (*columns)[i].name;
            }
            continue;
        }
        bind(*item.expr, scope);
        checkLongUse(*item.expr, *columns, true);
        aggregate = aggregate || containsAggregate(*item.expr);
        m_items.push_back(item.expr.get());
        m_direct.push_back(item.expr->kind == Expr::Column ? item.expr->boundColumn : -1);
        m_names << (item.alias.isEmpty() ? item.expr->sourceText : item.alias);
    }
    Scope rowScope = scope;
    rowScope.aggregatesAllowed = false;
    if (s.where) {
        bind(*s.where, rowScope);
        checkLongUse(*s.where, *columns, false);
    }
    for (OrderItem &o : s.orderBy) {
        if (!(o.expr->kind == Expr::Literal && o.expr->value.kind() == Value::Kind::Int)) {
            bind(*o.expr, aggregate ? scope : rowScope);
            checkLongUse(*o.expr, *columns, false);
        }
    }
    if (aggregate) {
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
        materialiseAggregate();
    } else if (!s.orderBy.empty()) {
        materialiseOrdered();
    }
    seek(0);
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
    EvalContext ctx{m_db, &(*m_rows)[index]};
    return test(*m_select->where, ctx) == true;
}

Row Cursor::project(const Row &source)
{
    Row out;
    out.reserve(m_items.size());
    EvalContext ctx{m_db, &source};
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
        m_current = m_projected ? (*m_rows)[m_pos] : project((*m_rows)[m_pos]);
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

void Cursor::materialiseAggregate()
{
    struct Accumulator {
        std::int64_t count = 0;
        Value best;
        Value sum;
    };
    std::vector<Accumulator> acc(m_items.size());
    for (std::size_t r = 0; r < m_rows->size(); ++r) {
        if (!matches(r))
            continue;
        EvalContext ctx{m_db, &(*m_rows)[r]};
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const Expr &e = *m_items[i];
            if (e.kind == Expr::CountStar) {
                ++acc[i].count;
            } else if (e.kind == Expr::Aggregate) {
                const Value v = evaluate(*e.args[0], ctx);
                if (v.isNull())
                    continue;
                ++acc[i].count;
                if (e.name == QLatin1String("SUM")) {
                    const Value n = toNumber(v);
                    acc[i].sum = acc[i].sum.isNull() ? n : Value::number(acc[i].sum.asDecimal() + n.asDecimal());
                } else if (acc[i].best.isNull()) {
                    acc[i].best = v;
                } else {
                    const int c = compareValues(v, acc[i].best);
                    if ((e.name == QLatin1String("MAX") && c > 0) || (e.name == QLatin1String("MIN") && c < 0))
                        acc[i].best = v;
                }
            }
        }
    }
    Row out;
    EvalContext ctx{m_db, nullptr};
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Expr &e = *m_items[i];
        if (e.kind == Expr::CountStar || (e.kind == Expr::Aggregate && e.name == QLatin1String("COUNT")))
            out.push_back(Value::integer(acc[i].count));
        else if (e.kind == Expr::Aggregate)
            out.push_back(e.name == QLatin1String("SUM") ? acc[i].sum : acc[i].best);
        else if (containsAggregate(e))
            throw ora::notSingleGroup();  // an aggregate inside an expression is not supported here
        else
            out.push_back(evaluate(e, ctx));
    }
    m_owned.push_back(std::move(out));
    m_rows = &m_owned;
    m_projected = true;
}

void Cursor::materialiseOrdered()
{
    struct Entry {
        Row keys;
        Row projected;
    };
    std::vector<Entry> entries;
    const auto &order = m_select->orderBy;
    for (std::size_t r = 0; r < m_rows->size(); ++r) {
        if (!matches(r))
            continue;
        Entry e;
        e.projected = project((*m_rows)[r]);
        EvalContext ctx{m_db, &(*m_rows)[r]};
        for (const OrderItem &o : order) {
            if (o.expr->kind == Expr::Literal && o.expr->value.kind() == Value::Kind::Int) {
                const std::int64_t k = o.expr->value.asInt();
                if (k < 1 || k > static_cast<std::int64_t>(m_items.size()))
                    throw ora::error("ORA-01785", QStringLiteral("ORDER BY item must be the number of a SELECT-list expression"));
                e.keys.push_back(e.projected[static_cast<std::size_t>(k - 1)]);
            } else {
                e.keys.push_back(evaluate(*o.expr, ctx));
            }
        }
        entries.push_back(std::move(e));
    }
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Value &x = a.keys[i], &y = b.keys[i];
            int c = 0;
            if (x.isNull() || y.isNull())
                c = x.isNull() == y.isNull() ? 0 : (x.isNull() ? 1 : -1);  // NULLs last
            else
                c = compareValues(x, y);
            if (order[i].descending)
                c = -c;
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    for (Entry &e : entries)
        m_owned.push_back(std::move(e.projected));
    m_rows = &m_owned;
    m_projected = true;
}

} // namespace dbu::emulator
