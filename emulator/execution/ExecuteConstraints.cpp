#include "emulator/execution/Executor.h"

#include "emulator/OracleErrors.h"

#include <algorithm>

// Adding a key, check or foreign key to a table, whose rows must pass it,
// and dropping one with the index that came with it.
namespace dbu::emulator {

namespace {

// Types a foreign key may join: numbers with numbers, texts with texts.
int typeFamily(const ColumnType &t)
{
    if (t.isNumeric())
        return ColumnType::Number;
    if (t.isText())
        return ColumnType::Varchar2;
    return t.base;
}

} // namespace

// An index of t that can enforce a key on `columns`: one that enforces no
// key yet and leads with those columns, in any order; a unique one must
// have no more.
Index *Executor::usableIndex(const Table &t, const QStringList &columns)
{
    for (auto &[name, ix] : m_db.indexes) {
        if (ix.table != t.name || !ix.constraint.isEmpty() || ix.keys.size() < static_cast<std::size_t>(columns.size()) ||
            (ix.unique && ix.keys.size() != static_cast<std::size_t>(columns.size())))
            continue;
        QStringList leading;
        for (qsizetype i = 0; i < columns.size(); ++i)
            leading << ix.keys[static_cast<std::size_t>(i)].column;
        QStringList wanted = columns;
        leading.sort();
        wanted.sort();
        if (leading == wanted)
            return &ix;
    }
    return nullptr;
}

void Executor::addConstraint(Table &t, const ConstraintSpec &spec, std::vector<Index> &newIndexes)
{
    Constraint c;
    c.kind = spec.kind == ConstraintSpec::PrimaryKey ? Constraint::PrimaryKey
             : spec.kind == ConstraintSpec::Unique   ? Constraint::Unique
             : spec.kind == ConstraintSpec::Check    ? Constraint::Check
                                                     : Constraint::ForeignKey;
    c.name = spec.name.isEmpty() ? m_db.newSystemName() : spec.name;
    c.columns = spec.columns;
    if (constraintNameUsed(c.name) || t.constraint(c.name))
        throw ora::constraintNameInUse();
    if (c.kind == Constraint::Check) {
        addCheck(t, std::move(c), spec);
        return;
    }
    QStringList seen;
    for (const QString &col : c.columns) {
        const int i = t.columnIndex(col);
        if (i < 0)
            throw ora::invalidIdentifier(col);
        if (seen.contains(col))
            throw ora::duplicateColumn();
        seen << col;
        if (t.columns[static_cast<std::size_t>(i)].type.isLong())
            throw ora::longKeyColumn();
    }
    if (c.kind == Constraint::PrimaryKey || c.kind == Constraint::Unique)
        addKey(t, std::move(c), newIndexes);
    else
        addForeignKey(t, std::move(c), spec);
}

// A check is tried on the rows there (ORA-02293) before it stays.
void Executor::addCheck(Table &t, Constraint c, const ConstraintSpec &spec)
{
    c.condition = spec.condition;
    c.check = spec.check;
    t.constraints.push_back(std::move(c));
    try {
        checkConditions(t, t.rows, &t.constraints.back());
    } catch (const DbError &) {
        t.constraints.pop_back();
        throw;
    }
}

// A primary or unique key: its columns must hold no duplicate (nor a NULL,
// for a primary key) in the rows there.
void Executor::addKey(Table &t, Constraint c, std::vector<Index> &newIndexes)
{
    const bool primary = c.kind == Constraint::PrimaryKey;
    if (primary && t.primaryKey())
        throw ora::onlyOnePrimaryKey();
    // A second key on the same columns would only repeat the first.
    for (const Constraint &other : t.constraints)
        if ((other.kind == Constraint::PrimaryKey || other.kind == Constraint::Unique) && other.columns == c.columns)
            throw ora::keyExists();
    Index *existing = usableIndex(t, c.columns);
    const bool pendingName = std::any_of(newIndexes.begin(), newIndexes.end(),
                                         [&](const Index &x) { return x.name == c.name; });
    if (!existing && (m_db.indexes.count(c.name) || pendingName))
        throw ora::nameInUse();
    // The key is enforced by an index that is there, or by a unique
    // index of its own name.
    Index ix;
    ix.name = c.name;
    ix.table = t.name;
    ix.unique = true;
    ix.constraint = c.name;
    ix.madeForKey = true;
    for (const QString &col : c.columns)
        ix.keys.push_back({col, Value(), col});
    const std::vector<int> positions = keyPositions(ix, t);
    for (const Row &r : t.rows) {
        if (primary)
            for (int p : positions)
                if (r[static_cast<std::size_t>(p)].isNull())
                    throw ora::nullsInKeyColumn();
        const auto key = indexKey(ix, positions, r);
        if (key && !ix.entries.insert(*key))
            throw primary ? ora::cannotValidatePrimaryKey(owner(), c.name) : ora::cannotValidateUnique(owner(), c.name);
    }
    t.constraints.push_back(std::move(c));
    if (existing) {
        existing->constraint = ix.constraint;
        existing->entries = std::move(ix.entries);
    } else {
        newIndexes.push_back(std::move(ix));
    }
}

// A foreign key: the parent's primary key, of compatible types, and every
// row there with a parent.
void Executor::addForeignKey(Table &t, Constraint c, const ConstraintSpec &spec)
{
    if (!spec.deleteRule.isEmpty())
        c.deleteRule = spec.deleteRule;
    // A key references a table of its own schema here.
    if (!spec.refOwner.isEmpty() && spec.refOwner != m_db.user)
        throw m_db.schema(spec.refOwner) ? ora::insufficientPrivileges() : ora::tableNotFound();
    c.refTable = spec.refTable;
    const Table *parent = referencedTable(t, spec.refTable);
    if (!parent)
        throw ora::tableNotFound();
    const Constraint *pk = parent->primaryKey();
    if (!pk)
        throw ora::noMatchingKey();
    c.refColumns = spec.refColumns.isEmpty() ? pk->columns : spec.refColumns;
    for (const QString &col : c.refColumns)
        if (parent->columnIndex(col) < 0)
            throw ora::invalidIdentifier(col);
    if (c.refColumns.size() != c.columns.size())
        throw ora::referencingColumnCount();
    QStringList a = c.refColumns, b = pk->columns;
    a.sort();
    b.sort();
    if (a != b)
        throw ora::noMatchingKey();
    for (qsizetype i = 0; i < c.columns.size(); ++i)
        if (typeFamily(t.columns[static_cast<std::size_t>(t.columnIndex(c.columns[i]))].type) !=
            typeFamily(parent->columns[static_cast<std::size_t>(parent->columnIndex(c.refColumns[i]))].type))
            throw ora::incompatibleReferencedType();
    for (const Constraint &other : t.constraints)
        if (other.kind == Constraint::ForeignKey && other.columns == c.columns && other.refTable == c.refTable &&
            other.refColumns == c.refColumns)
            throw ora::referentialConstraintExists();
    t.constraints.push_back(c);
    try {
        checkParentsExist(t, t.rows, &t.constraints.back());
    } catch (const DbError &) {
        t.constraints.pop_back();
        throw ora::cannotValidateForeignKey(owner(), c.name);
    }
}

void Executor::dropConstraint(Table &t, const QString &name)
{
    const Constraint *c = t.constraint(name);
    if (!c)
        throw ora::nonexistentConstraint();
    if (c->kind == Constraint::PrimaryKey && !referringKeys(t.name).empty())
        throw ora::keyReferenced();
    releaseKeyIndex(t, name);
    t.constraints.erase(std::remove_if(t.constraints.begin(), t.constraints.end(),
                                       [&](const Constraint &x) { return x.name == name; }),
                        t.constraints.end());
}

// The index that came with a key goes with it; one that was there before
// stays, as an index of its own again.
void Executor::releaseKeyIndex(const Table &t, const QString &constraint)
{
    const Index *enforcing = enforcingIndex(m_db, constraint);
    if (!enforcing)
        return;
    const auto it = m_db.indexes.find(enforcing->name);
    if (it->second.madeForKey) {
        m_db.indexes.erase(it);
        return;
    }
    it->second.constraint.clear();
    rebuildEntries(it->second, t);
}

} // namespace dbu::emulator
