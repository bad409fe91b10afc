#include "emulator/execution/Executor.h"

#include "emulator/execution/Evaluator.h"
#include "emulator/OracleErrors.h"

#include <algorithm>
#include <set>

// What every change of rows must keep: unique keys, checks, parents for
// foreign keys, no orphaned children, and the delete rules of the keys
// that refer to a table.
namespace dbu::emulator {

namespace {

// The columns of a foreign key in the order of the parent's primary key.
std::vector<int> childPositionsInParentOrder(const Table &child, const Constraint &fk, const Constraint &parentKey)
{
    std::vector<int> positions;
    for (const QString &pkColumn : parentKey.columns) {
        const qsizetype i = fk.refColumns.indexOf(pkColumn);
        positions.push_back(child.columnIndex(fk.columns[i]));
    }
    return positions;
}

} // namespace

// The unique indexes of t forget the keys of `rows` and take those of
// `newRows` (none for a delete); checkNewKeys has checked them.
void Executor::replaceIndexKeys(const Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> &newRows)
{
    for (auto &[name, ix] : m_db.indexes) {
        if (ix.table != t.name || !ix.checksUniqueness())
            continue;
        const std::vector<int> positions = uniquePositions(ix, t);
        Row row;
        for (std::size_t r : rows) {
            t.rows.read(r, row);
            if (auto k = indexKey(ix, positions, row))
                ix.entries.erase(*k);
        }
        for (const Row &nr : newRows)
            if (auto k = indexKey(ix, positions, nr))
                ix.entries.insert(std::move(*k));
    }
}

// Unique keys of the rows that replace `rows` (none for an insert).
void Executor::checkNewKeys(Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> &newRows)
{
    for (auto &[name, ix] : m_db.indexes) {
        if (ix.table != t.name || !ix.checksUniqueness())
            continue;
        const std::vector<int> positions = uniquePositions(ix, t);
        std::set<std::string> removed, added;
        Row row;
        for (std::size_t i : rows) {
            t.rows.read(i, row);
            if (auto k = indexKey(ix, positions, row))
                removed.insert(*k);
        }
        for (const Row &r : newRows) {
            const auto k = indexKey(ix, positions, r);
            if (!k)
                continue;
            if ((ix.entries.contains(*k) && !removed.count(*k)) || !added.insert(*k).second)
                throw ora::uniqueViolated(owner(), ix.uniquenessName());
        }
    }
}

bool Executor::keysRead(const Table &t, const std::vector<int> &columns) const
{
    auto assigned = [&](const QString &name) {
        const int i = t.columnIndex(name);
        return std::find(columns.begin(), columns.end(), i) != columns.end();
    };
    for (const Constraint &c : t.constraints)
        if (c.kind == Constraint::Check || std::any_of(c.columns.begin(), c.columns.end(), assigned))
            return true;
    for (const auto &[name, ix] : m_db.indexes)
        if (ix.table == t.name && ix.checksUniqueness() &&
            std::any_of(ix.keys.begin(), ix.keys.end(), [&](const IndexKey &k) { return assigned(k.column); }))
            return true;
    return false;
}

template <class Rows>
void Executor::checkParentsExist(const Table &t, const Rows &rows, const Constraint *only)
{
    for (const Constraint &fk : t.constraints) {
        if (fk.kind != Constraint::ForeignKey || (only && only != &fk))
            continue;
        const Table *parent = referencedTable(t, fk.refTable);
        const Constraint *pk = parent ? parent->primaryKey() : nullptr;
        if (!pk)
            continue;
        const Index *pkIndex = enforcingIndex(m_db, pk->name);
        const std::vector<int> positions = childPositionsInParentOrder(t, fk, *pk);
        std::set<std::string> ownKeys;
        if (parent == &t) {
            const std::vector<int> pkPositions = columnPositions(t, pk->columns);
            for (const Row &r : rows)
                if (auto k = columnsKey(pkPositions, r))
                    ownKeys.insert(*k);
        }
        for (const Row &r : rows) {
            const auto k = columnsKey(positions, r);
            if (!k)
                continue;
            const bool found = (pkIndex && pkIndex->entries.contains(*k)) || ownKeys.count(*k);
            if (!found)
                throw ora::parentKeyNotFound(owner(), fk.name);
        }
    }
}

void Executor::checkNoChildren(const Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> *newRows)
{
    const Constraint *pk = t.primaryKey();
    if (!pk || rows.empty())
        return;
    const std::vector<int> pkPositions = columnPositions(t, pk->columns);
    for (const Reference &ref : referringKeys(t.name)) {
        std::set<std::string> childKeys;
        const std::vector<int> positions = childPositionsInParentOrder(ref.child, ref.key, *pk);
        Row row;
        for (std::size_t r = 0; r < ref.child.rows.size(); ++r) {
            ref.child.rows.read(r, row);
            if (auto k = columnsKey(positions, row); k && !markedDeleted(ref.child, r))
                childKeys.insert(*k);
        }
        for (std::size_t n = 0; n < rows.size(); ++n) {
            t.rows.read(rows[n], row);
            const auto oldKey = columnsKey(pkPositions, row);
            if (!oldKey || !childKeys.count(*oldKey))
                continue;
            if (newRows && columnsKey(pkPositions, (*newRows)[n]) == oldKey)
                continue;
            throw ora::childRecordFound(owner(), ref.key.name);
        }
    }
}

// Rows of t that a check constraint of t refuses: ORA-02290; with `only`,
// the one constraint being added is tried, and refuses with ORA-02293.
template <class Rows>
void Executor::checkConditions(const Table &t, const Rows &rows, const Constraint *only)
{
    for (const Constraint &c : t.constraints) {
        if (c.kind != Constraint::Check || (only && only != &c))
            continue;
        bind(*c.check, Scope{&t.columns, t.name, QString(), false});
        if (!modelsCondition(*c.check))
            continue;  // kept as written, not enforced
        for (const Row &r : rows) {
            EvalContext ctx{m_db, &r};
            if (test(*c.check, ctx) == false)
                throw only ? ora::cannotValidateCheck(owner(), c.name) : ora::checkViolated(owner(), c.name);
        }
    }
}

// The rows of tables whose foreign keys refer to the deleted `rows` of t
// with ON DELETE CASCADE are deleted with them; with SET NULL they lose
// their reference. Other child rows are left for checkNoChildren.
void Executor::applyDeleteRules(const Table &t, const std::vector<std::size_t> &rows)
{
    const Constraint *pk = t.primaryKey();
    if (!pk || rows.empty())
        return;
    const std::vector<int> pkPositions = columnPositions(t, pk->columns);
    std::set<std::string> keys;
    Row row;
    for (std::size_t r : rows) {
        t.rows.read(r, row);
        if (auto k = columnsKey(pkPositions, row))
            keys.insert(*k);
    }
    for (const Reference &ref : referringKeys(t.name)) {
        if (ref.key.deleteRule == QLatin1String("NO ACTION"))
            continue;
        Table &child = ref.child;
        const std::vector<int> positions = childPositionsInParentOrder(child, ref.key, *pk);
        std::vector<std::size_t> referring;
        for (std::size_t r = 0; r < child.rows.size(); ++r) {
            child.rows.read(r, row);
            const auto k = columnsKey(positions, row);
            if (k && keys.count(*k) && !markedDeleted(child, r))
                referring.push_back(r);
        }
        if (referring.empty())
            continue;
        if (ref.key.deleteRule == QLatin1String("CASCADE"))
            markDeleted(child, referring);
        else
            setNullReferences(child, referring, positions);
    }
}

// The `referring` rows of a child lose the reference at `positions`, within
// the child's own checks and keys.
void Executor::setNullReferences(Table &child, const std::vector<std::size_t> &referring,
                                 const std::vector<int> &positions)
{
    std::vector<Row> newRows;
    for (std::size_t r : referring) {
        Row nr = child.rows[r];
        for (int p : positions) {
            if (!child.nullable(p))
                throw ora::cannotUpdateToNull(owner(), child.name, child.columns[static_cast<std::size_t>(p)].name);
            nr[static_cast<std::size_t>(p)] = Value();
        }
        newRows.push_back(std::move(nr));
    }
    checkConditions(child, newRows);
    checkNewKeys(child, referring, newRows);
    replaceIndexKeys(child, referring, newRows);
    for (std::size_t n = 0; n < referring.size(); ++n)
        child.rows.set(referring[n], newRows[n]);
}

// New rows are checked as a vector, a table's rows in place when a key or
// check is added.
template void Executor::checkParentsExist(const Table &, const std::vector<Row> &, const Constraint *);
template void Executor::checkParentsExist(const Table &, const RowStore &, const Constraint *);
template void Executor::checkConditions(const Table &, const std::vector<Row> &, const Constraint *);
template void Executor::checkConditions(const Table &, const RowStore &, const Constraint *);

} // namespace dbu::emulator
