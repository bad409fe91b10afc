/*
 * Runs the statements that change rows, checking first and writing afterwards so that a refused
 * statement leaves the tables as they were. An insert passes through defaults, triggers,
 * conversion, checks and keys before its row is stored. An update computes its new values for all
 * matching rows, then stores them directly or, where a key reads the assigned columns, through the
 * full checks. A delete marks rows in m_deleting, which is shared by all tables a cascade reaches,
 * and removes them together at the end. Index entries are kept in step with the rows, so they
 * change only after the checks they depend on.
 */
#include "emulator/execution/Executor.h"

#include "emulator/execution/Evaluator.h"
#include "emulator/OracleErrors.h"

#include <algorithm>
#include <deque>

// INSERT, UPDATE and DELETE.
namespace dbu::emulator {

// The result pairs up with the values: value i goes to column targets[i]. Without a column list
// that is every column in table order.
std::vector<int> Executor::insertTargets(const Table &t, const QStringList &columns) const
{
    std::vector<int> targets;
    if (columns.isEmpty()) {
        for (std::size_t i = 0; i < t.columns.size(); ++i)
            targets.push_back(static_cast<int>(i));
        return targets;
    }
    return distinctColumnPositions(t, columns);
}

std::int64_t Executor::run(InsertStmt &s)
{
    Table &t = tableForChange(s.table);
    const std::vector<int> targets = insertTargets(t, s.columns);
    if (s.values.size() < targets.size())
        throw ora::notEnoughValues();
    if (s.values.size() > targets.size())
        throw ora::tooManyValues();
    std::vector<Value> values;
    // One context serves the whole VALUES list, since the numbers drawn from sequences are
    // remembered per row.
    EvalContext ctx{m_db, nullptr};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Taken before bind, because DEFAULT stands for the column's own expression, which
        // setDefault has already bound. A column without one gets NULL.
        if (s.values[i]->kind == Expr::Default) {
            const Column &c = t.columns[static_cast<std::size_t>(targets[i])];
            values.push_back(c.defaultExpr ? evaluate(*c.defaultExpr, ctx) : Value());
            continue;
        }
        bind(*s.values[i], Scope{});
        values.push_back(evaluate(*s.values[i], ctx));
    }
    insertRow(t, targets, std::move(values));
    return 1;
}

void Executor::insertValues(const QString &table, const QStringList &columns, std::vector<Value> values)
{
    Table &t = tableForChange(table);
    const std::vector<int> targets = insertTargets(t, columns);
    if (values.size() < targets.size())
        throw ora::notEnoughValues();
    if (values.size() > targets.size())
        throw ora::tooManyValues();
    insertRow(t, targets, std::move(values));
}

// Expects as many values as targets, which both callers check.
void Executor::insertRow(Table &t, const std::vector<int> &targets, std::vector<Value> values)
{
    Row row(t.columns.size());
    std::vector<bool> given(t.columns.size(), false);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto column = static_cast<std::size_t>(targets[i]);
        row[column] = std::move(values[i]);
        given[column] = true;
    }
    EvalContext ctx{m_db, nullptr};
    // Only columns left out of the statement get their default; a NULL written explicitly stays
    // NULL.
    for (std::size_t c = 0; c < t.columns.size(); ++c)
        if (!given[c] && t.columns[c].defaultExpr)
            row[c] = evaluate(*t.columns[c].defaultExpr, ctx);
    // Triggers come before conversion and the NULL test, so a sequence number can fill a mandatory
    // column and is converted like any other value.
    fireTriggers(t, row);
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        row[c] = storeAs(row[c], t.columns[c], m_db, t.name);
        if (row[c].isNull() && !t.nullable(static_cast<int>(c)))
            throw ora::cannotInsertNull(owner(), t.name, t.columns[c].name);
    }
    checkConditions(t, std::vector<Row>{row});
    // Keys are collected here and entered only after every check has passed. Entered at once, the
    // key of a first index would stay behind when a second index or a missing parent refuses the
    // row.
    std::vector<std::pair<Index *, std::string>> keys;
    for (auto &[name, ix] : m_db.indexes) {
        if (ix.table != t.name || !ix.checksUniqueness())
            continue;
        if (auto k = indexKey(ix, uniquePositions(ix, t), row)) {
            if (ix.entries.contains(*k))
                throw ora::uniqueViolated(owner(), ix.uniquenessName());
            keys.emplace_back(&ix, std::move(*k));
        }
    }
    const bool hasForeignKeys = std::any_of(t.constraints.begin(), t.constraints.end(),
                                            [](const Constraint &c) { return c.kind == Constraint::ForeignKey; });
    if (hasForeignKeys)
        checkParentsExist(t, std::vector<Row>{row});
    for (auto &[ix, k] : keys)
        ix->entries.insert(std::move(k));
    t.rows.push_back(row);
    m_db.changed = true;
}

std::int64_t Executor::run(UpdateStmt &s)
{
    Table &t = tableForChange(s.table);
    const Scope scope{&t.columns, t.name, QString(), false};
    std::vector<int> targets;
    for (auto &[name, expr] : s.assignments) {
        const int i = t.columnIndex(name);
        if (i < 0)
            throw ora::invalidIdentifier(name);
        if (std::find(targets.begin(), targets.end(), i) != targets.end())
            throw ora::duplicateColumn();
        targets.push_back(i);
        bind(*expr, scope);
    }
    if (s.where) {
        bind(*s.where, scope);
        checkLongUse(*s.where, t.columns, false);
    }
    // Every new value is computed before any is stored, so that a failing
    // row leaves the table as it was. Only the assigned values are kept
    // meanwhile, unless a key reads the assigned columns: its checks need
    // whole new rows.
    std::vector<std::size_t> matched;
    std::deque<Value> assigned;  // grows without copying itself
    Row row;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        t.rows.read(r, row);
        // A fresh context for each row, so that each draws its own sequence numbers.
        EvalContext ctx{m_db, &row};
        // An unknown result differs from true as well, so WHERE x > 5 skips a row whose x is NULL.
        if (s.where && test(*s.where, ctx) != true)
            continue;
        for (std::size_t a = 0; a < targets.size(); ++a) {
            const auto c = static_cast<std::size_t>(targets[a]);
            // Every expression reads the old row, which is not changed in this loop, so SET a = b,
            // b = a swaps the two values.
            Value v = storeAs(evaluate(*s.assignments[a].second, ctx), t.columns[c], m_db, t.name);
            if (v.isNull() && !t.nullable(targets[a]))
                throw ora::cannotUpdateToNull(owner(), t.name, t.columns[c].name);
            assigned.push_back(std::move(v));
        }
        matched.push_back(r);
    }
    if (matched.empty())
        return 0;
    if (keysRead(t, targets))
        storeCheckedRows(t, targets, matched, assigned);
    else
        storeAssigned(t, targets, matched, assigned);
    // Counts the rows that matched, including those whose values turned out the same.
    return static_cast<std::int64_t>(matched.size());
}

// The assigned values of each matched row (`targets.size()` a row), where
// no key reads them: stored in place.
void Executor::storeAssigned(Table &t, const std::vector<int> &targets, const std::vector<std::size_t> &matched,
                             std::deque<Value> &assigned)
{
    Row row;
    for (std::size_t n = 0; n < matched.size(); ++n) {
        t.rows.read(matched[n], row);
        bool rowChanged = false;
        for (std::size_t a = 0; a < targets.size(); ++a) {
            // The values lie row after row in one sequence: with 2 targets, the second value of
            // the third matched row (n = 2, a = 1) is at 2 * 2 + 1 = 5.
            Value &v = assigned[n * targets.size() + a];
            Value &stored = row[static_cast<std::size_t>(targets[a])];
            if (stored != v) {
                stored = std::move(v);
                rowChanged = true;
            }
        }
        if (rowChanged) {
            t.rows.set(matched[n], row);
            m_db.changed = true;
        }
    }
}

// The same where a key reads them: whole new rows pass the table's checks
// and keys first.
void Executor::storeCheckedRows(Table &t, const std::vector<int> &targets, const std::vector<std::size_t> &matched,
                                std::deque<Value> &assigned)
{
    std::vector<Row> newRows;
    newRows.reserve(matched.size());
    for (std::size_t n = 0; n < matched.size(); ++n) {
        Row nr = t.rows[matched[n]];
        for (std::size_t a = 0; a < targets.size(); ++a)
            nr[static_cast<std::size_t>(targets[a])] = std::move(assigned[n * targets.size() + a]);
        newRows.push_back(std::move(nr));
    }
    // The four checks may refuse the update, so they stand before replaceIndexKeys, the first step
    // that changes anything. The rows are written last, so that until then t still holds the old
    // values next to the new ones.
    checkConditions(t, newRows);
    checkNewKeys(t, matched, newRows);
    checkParentsExist(t, newRows);
    checkNoChildren(t, matched, &newRows);
    replaceIndexKeys(t, matched, newRows);
    // An update that stores the values already there leaves the database as
    // it was: the dump is not rewritten for it.
    for (std::size_t n = 0; n < matched.size(); ++n) {
        if (t.rows[matched[n]] != newRows[n]) {
            t.rows.set(matched[n], newRows[n]);
            m_db.changed = true;
        }
    }
}

std::int64_t Executor::run(DeleteStmt &s)
{
    Table &t = tableForChange(s.table);
    if (s.where) {
        bind(*s.where, Scope{&t.columns, t.name, QString(), false});
        checkLongUse(*s.where, t.columns, false);
    }
    std::vector<std::size_t> matched;
    Row row;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        t.rows.read(r, row);
        EvalContext ctx{m_db, &row};
        if (!s.where || test(*s.where, ctx) == true)
            matched.push_back(r);
    }
    if (matched.empty())
        return 0;
    const std::vector<Reference> references = referringKeys(t.name);
    // Looking at the direct children is enough, because a cascade can reach further tables only
    // through one of them.
    const bool cascades = std::any_of(references.begin(), references.end(), [](const Reference &r) {
        return r.key.deleteRule != QLatin1String("NO ACTION");
    });
    if (!cascades) {
        removeRows(t, matched);
        return static_cast<std::int64_t>(matched.size());
    }
    // Rows of other tables change first: a refusal further down must leave
    // them as they were.
    const auto tables = m_db.tables;
    // The copies are taken only when a delete rule can change other tables, as they cover the
    // whole database. Otherwise the refusal for a remaining child comes before any index entry or
    // row is changed.
    const auto indexes = m_db.indexes;
    try {
        removeRows(t, matched);
    } catch (const DbError &) {
        m_db.tables = tables;
        m_db.indexes = indexes;
        throw;
    }
    return static_cast<std::int64_t>(matched.size());
}

// The sequence number replaces whatever the insert gave for that column. Validity is tested first,
// since the column position and the sequence are used without further checks.
void Executor::fireTriggers(const Table &t, Row &row)
{
    for (const auto &[name, trigger] : m_db.triggers) {
        if (trigger.definition.table != t.name)
            continue;
        if (!triggerValid(m_db, trigger))
            throw ora::triggerInvalid(owner(), name);
        row[static_cast<std::size_t>(t.columnIndex(trigger.definition.column))] =
            nextValue(m_db, trigger.definition.sequence);
    }
}

// Deletes rows of t: the rows of tables whose foreign keys say ON DELETE
// CASCADE go with them, those that say SET NULL lose their reference, and
// any other child row refuses the delete (ORA-02292). The rows leave their
// tables once every cascade is through.
void Executor::removeRows(Table &t, const std::vector<std::size_t> &rows)
{
    try {
        markDeleted(t, rows);
    } catch (const DbError &) {
        // The marks outlive the call because m_deleting is a member. Left in place, they would
        // make markedDeleted report rows as going that are still there.
        m_deleting.clear();
        throw;
    }
    // Removing rows earlier would shift the row numbers that the marks and the running cascades
    // use.
    for (auto &[table, marked] : m_deleting)
        table->rows.removeMarked(marked);
    m_deleting.clear();
    m_db.changed = true;
}

void Executor::markDeleted(Table &t, const std::vector<std::size_t> &rows)
{
    std::vector<bool> &marked = m_deleting[&t];
    // A cascade can come to the same table more than once, so marks already set are kept and new
    // ones added. The size matches the row count because markedDeleted indexes by row number.
    marked.resize(t.rows.size(), false);
    for (std::size_t r : rows)
        marked[r] = true;
    // The order matters: the delete rules first deal with the child rows they cover, then any
    // child still left refuses the delete, and only then do the index entries go, with no new rows
    // to replace them.
    applyDeleteRules(t, rows);
    checkNoChildren(t, rows, nullptr);
    replaceIndexKeys(t, rows, {});
}

bool Executor::markedDeleted(const Table &t, std::size_t row) const
{
    // A table without an entry has no marked rows.
    const auto it = m_deleting.find(&t);
    return it != m_deleting.end() && it->second[row];
}

} // namespace dbu::emulator
