/*
 * Carries out parsed table statements by changing the database's maps of tables, indexes and
 * triggers. Column specs become Columns through makeColumn. Keys, checks and foreign keys go
 * through addConstraint, which hands back new indexes in a local vector that is stored once no
 * constraint was refused. The larger changes do their refusing before their changing, on a local
 * table, a trial copy or a list of pending columns, so an error leaves the stored table as it was.
 * Tables, constraints, indexes and triggers refer to one another by name, so renames and drops
 * have to visit each of these places. m_db.changed is set last, after the work went through.
 */
#include "emulator/execution/Executor.h"

#include "emulator/execution/Evaluator.h"
#include "emulator/OracleErrors.h"

#include <QRegularExpression>

#include <algorithm>

// CREATE, ALTER, DROP and RENAME of tables and their columns.
namespace dbu::emulator {

namespace {

// False for an empty table and also for rows that are all NULL in this column, so modifyColumns
// can still change the type of such a column.
bool hasValues(const Table &t, int column)
{
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        if (!t.rows.value(r, static_cast<std::size_t>(column)).isNull())
            return true;
    return false;
}

// Measures by the type passed in, not by the column's present one: modifyColumns passes the new
// type, whose length may count in other units. NULL counts as 0 and so fits any length.
qsizetype storedLength(const Value &v, const ColumnType &type, const Database &db)
{
    return v.isNull() ? 0 : textLength(v.toText(), type, db);
}

// The kind is left at ConstraintSpec's default, which has to be PrimaryKey for addConstraint to
// build the right key. An empty name is replaced there by a system name.
ConstraintSpec inlinePrimaryKey(const ColumnSpec &spec)
{
    ConstraintSpec c;
    c.name = spec.inlineConstraintName;
    c.columns = {spec.name};
    return c;
}

} // namespace

// Moves the expression out of the spec, so it can be called once per spec. Binding with an empty
// Scope refuses columns and aggregates, and c is changed only after both checks have passed.
void Executor::setDefault(Column &c, ColumnSpec &spec)
{
    bind(*spec.defaultExpr, Scope{});
    checkSequencesExist(*spec.defaultExpr);
    c.defaultText = spec.defaultText;
    // Copies of a Column share this one tree, for example in the trial table of addColumns. It is
    // const from here on, so binding has to be done before.
    c.defaultExpr = std::shared_ptr<const Expr>(std::move(spec.defaultExpr));
}

// A default may draw from a sequence (since 12c), which must exist then.
void Executor::checkSequencesExist(const Expr &e) const
{
    if ((e.kind == Expr::NextVal || e.kind == Expr::CurrVal) && !m_db.sequences.count(e.name))
        throw ora::sequenceNotFound();
    for (const auto &a : e.args)
        checkSequencesExist(*a);
}

// Needs spec.type to be set, since declaredType dereferences it. A spec that says neither NULL nor
// NOT NULL gives a nullable column.
Column Executor::makeColumn(ColumnSpec &spec)
{
    Column c;
    c.name = spec.name;
    c.type = declaredType(spec);
    c.declaredNotNull = spec.notNull.value_or(false);
    if (spec.defaultExpr)
        setDefault(c, spec);
    return c;
}

ColumnType Executor::declaredType(const ColumnSpec &spec) const
{
    ColumnType type = *spec.type;
    // A length without BYTE or CHAR counts as the session says.
    if (!spec.lengthSemanticsGiven && m_db.charSemantics &&
        (type.base == ColumnType::Varchar2 || type.base == ColumnType::Char))
        type.charSemantics = true;
    // The limit depends on the type as a whole, so it is asked for only after the session's CHAR
    // semantics has been applied above.
    if (type.isText() && type.length > longestDeclared(type, m_db))
        throw ora::lengthTooLong();
    return type;
}

// The table is built in a local variable, and m_db gets it only at the end, so a refused column or
// constraint leaves no half-made table behind.
void Executor::run(CreateTableStmt &s)
{
    if (nameUsedByTableOrSequence(s.name))
        throw ora::nameInUse();
    if (s.storage.tablespace && *s.storage.tablespace != QLatin1String("USERS"))
        throw ora::tablespaceNotFound(*s.storage.tablespace);
    Table t;
    t.name = s.name;
    t.storage = s.storage;
    std::vector<ConstraintSpec> constraints;
    int longColumns = 0;
    for (ColumnSpec &spec : s.columns) {
        if (t.columnIndex(spec.name) >= 0)
            throw ora::duplicateColumn();
        if (spec.inlinePrimaryKey)
            constraints.push_back(inlinePrimaryKey(spec));
        for (const ConstraintSpec &c : spec.inlineConstraints)
            constraints.push_back(c);
        longColumns += spec.type->isLong() ? 1 : 0;
        t.columns.push_back(makeColumn(spec));
    }
    if (longColumns > 1)
        throw ora::onlyOneLongColumn();
    for (ConstraintSpec &c : s.constraints) {
        // Compares the reference columns as written. If one foreign key says REFERENCES dept and
        // the other REFERENCES dept (id), this loop lets both pass; addForeignKey then fills in
        // the primary key's columns and refuses the second one itself.
        for (const ConstraintSpec &before : constraints)
            if (c.kind == ConstraintSpec::ForeignKey && before.kind == ConstraintSpec::ForeignKey &&
                before.columns == c.columns && before.refTable == c.refTable && before.refColumns == c.refColumns)
                throw ora::foreignKeyGivenTwice();
        constraints.push_back(c);
    }
    // Validate every constraint against the new table before anything is stored.
    std::vector<Index> newIndexes;
    for (const ConstraintSpec &c : constraints)
        addConstraint(t, c, newIndexes);
    for (Index &ix : newIndexes)
        m_db.indexes.emplace(ix.name, std::move(ix));
    // The map's key is copied from the name before the table is moved from, because a pair builds
    // its first member before its second.
    m_db.tables.emplace(t.name, std::move(t));
    m_db.changed = true;
}

void Executor::run(AlterTableStmt &s)
{
    Table &t = tableForChange(s.table);
    switch (s.action) {
    case AlterTableStmt::AddColumns:
        addColumns(t, s.columns);
        break;
    case AlterTableStmt::DropColumns:
        dropColumns(t, s.names);
        break;
    case AlterTableStmt::ModifyColumns:
        modifyColumns(t, s.columns);
        break;
    case AlterTableStmt::AddConstraint: {
        std::vector<Index> newIndexes;
        addConstraint(t, s.constraint, newIndexes);
        for (Index &ix : newIndexes)
            m_db.indexes.emplace(ix.name, std::move(ix));
        break;
    }
    case AlterTableStmt::DropConstraint:
        dropConstraint(t, s.names.first());
        break;
    case AlterTableStmt::RenameColumn:
        renameColumn(t, s.names[0], s.names[1]);
        break;
    // Only names[1], the new name, is used here; the table itself was already found through
    // s.table.
    case AlterTableStmt::RenameTable:
        renameTable(t, s.names[1]);
        break;
    case AlterTableStmt::DropPrimaryKey: {
        const Constraint *pk = t.primaryKey();
        if (!pk)
            throw ora::nonexistentPrimaryKey();
        dropConstraint(t, pk->name);
        break;
    }
    }
    m_db.changed = true;
}

void Executor::addColumns(Table &t, std::vector<ColumnSpec> &specs)
{
    int longColumns = 0;
    for (const Column &c : t.columns)
        longColumns += c.type.isLong() ? 1 : 0;
    // columns and fill run parallel to specs: fill[i] is the one value that every existing row
    // gets for specs[i].
    std::vector<Column> columns;
    std::vector<Value> fill;
    QStringList names;
    bool inlineKey = false, inlineConstraints = false;
    for (ColumnSpec &spec : specs) {
        if (t.columnIndex(spec.name) >= 0)
            throw ora::columnExists();
        if (names.contains(spec.name))
            throw ora::duplicateColumn();
        names << spec.name;
        longColumns += spec.type->isLong() ? 1 : 0;
        inlineKey = inlineKey || spec.inlinePrimaryKey;
        inlineConstraints = inlineConstraints || spec.inlinePrimaryKey || !spec.inlineConstraints.empty();
        Column c = makeColumn(spec);
        Value v;
        if (c.defaultExpr) {
            EvalContext ctx{m_db, nullptr};
            v = storeAs(evaluate(*c.defaultExpr, ctx), c, m_db, t.name);
        }
        // Oracle fills existing rows with the default; without one a
        // mandatory column needs an empty table.
        if (c.declaredNotNull && v.isNull() && !t.rows.empty())
            throw ora::mustBeEmptyForNotNull();
        columns.push_back(std::move(c));
        fill.push_back(v);
    }
    if (longColumns > 1)
        throw ora::onlyOneLongColumn();
    // Every existing row gets the same fill value, so a key on the new column can hold for one row
    // at most. With no rows any default will do, with one row it must not be NULL, and with two
    // rows a default of 5 would give 5 twice.
    if (inlineKey) {
        if (t.primaryKey())
            throw ora::onlyOnePrimaryKey();
        for (std::size_t i = 0; i < specs.size(); ++i) {
            if (!specs[i].inlinePrimaryKey)
                continue;
            if (!t.rows.empty() && fill[i].isNull())
                throw ora::nullsInKeyColumn();
            if (t.rows.size() > 1)
                throw ora::cannotValidatePrimaryKey(owner(), specs[i].inlineConstraintName);
        }
    }
    // One pass over the rows for all the columns: each pass re-encodes them.
    auto append = [&](Table &to) {
        // Columns and row values are added at the end in the same order, because a value belongs
        // to its column by position alone.
        to.columns.insert(to.columns.end(), columns.begin(), columns.end());
        to.rows.changeEach([&](Row &r) { r.insert(r.end(), fill.begin(), fill.end()); });
    };
    if (!inlineConstraints) {
        append(t);
        return;
    }
    // The constraints are tried on a copy, so that one that cannot be added
    // leaves the table as it was.
    Table trial = t;
    append(trial);
    std::vector<Index> newIndexes;
    for (const ColumnSpec &spec : specs) {
        if (spec.inlinePrimaryKey)
            addConstraint(trial, inlinePrimaryKey(spec), newIndexes);
        for (const ConstraintSpec &c : spec.inlineConstraints)
            addConstraint(trial, c, newIndexes);
    }
    // Assigning into t keeps the table at its place in m_db.tables. The new indexes follow only
    // now, when no constraint can be refused any more.
    t = std::move(trial);
    for (Index &ix : newIndexes)
        m_db.indexes.emplace(ix.name, std::move(ix));
}

// All refusals come before the first change: constraints, referring keys and enforcing indexes are
// examined first, then constraints, indexes, columns and row values go, in that order.
void Executor::dropColumns(Table &t, const QStringList &names)
{
    std::vector<int> positions = distinctColumnPositions(t, names);
    if (positions.size() >= t.columns.size())
        throw ora::cannotDropAllColumns();
    auto dropped = [&](const QString &c) { return names.contains(c); };
    QStringList constraintsToDrop;
    for (const Constraint &c : t.constraints) {
        const auto hit = std::count_if(c.columns.begin(), c.columns.end(), dropped);
        if (hit == 0)
            continue;
        // A constraint goes only when all its columns go. With UNIQUE (a, b), dropping a alone is
        // refused, while dropping a and b together drops the constraint too.
        if (hit < c.columns.size())
            throw ora::multiColumnConstraint();
        // A foreign key still pointing at the primary key refuses the drop, unless it belongs to
        // this table and loses all its own columns as well. In emp (id, mgr REFERENCES emp),
        // dropping id alone is refused, but id and mgr can go together.
        if (c.kind == Constraint::PrimaryKey) {
            for (const Reference &ref : referringKeys(t.name))
                if (!(ref.child.name == t.name && std::all_of(ref.key.columns.begin(), ref.key.columns.end(), dropped)))
                    throw ora::parentKeyColumn();
        }
        constraintsToDrop << c.name;
    }
    auto usesDropped = [&](const Index &ix) {
        return ix.table == t.name && std::any_of(ix.keys.begin(), ix.keys.end(), [&](const IndexKey &k) {
                   return !k.column.isEmpty() && dropped(k.column);
               });
    };
    // An index goes with its columns, but not while a key that stays is
    // enforced by it: that key would be left without one.
    for (const auto &[name, ix] : m_db.indexes)
        if (!ix.constraint.isEmpty() && !constraintsToDrop.contains(ix.constraint) && usesDropped(ix))
            throw ora::indexEnforcesKey();
    for (const QString &c : constraintsToDrop) {
        // Must run while the columns are still in place, as it may rebuild an index's entries from
        // the rows. An index that was there before the key is only set free here; the erase_if
        // below removes it, since it leads with dropped columns.
        releaseKeyIndex(t, c);
        t.constraints.erase(std::remove_if(t.constraints.begin(), t.constraints.end(),
                                           [&](const Constraint &x) { return x.name == c; }),
                            t.constraints.end());
    }
    std::erase_if(m_db.indexes, [&](const auto &e) { return usesDropped(e.second); });
    // From the last column back, in one pass over the rows.
    std::sort(positions.rbegin(), positions.rend());
    // Going down keeps the remaining positions valid: for 3 and 1, erasing 3 first leaves 1 where
    // it was, while erasing 1 first would move 3 to 2.
    for (int p : positions)
        t.columns.erase(t.columns.begin() + p);
    t.rows.changeEach([&positions](Row &r) {
        for (int p : positions)
            r.erase(r.begin() + p);
    });
}

// Each change is made on a copy of the old column and applied after the last spec has passed, so a
// refusal on the second column leaves the first unchanged. Whatever a spec does not mention keeps
// its old setting, and the rows are not touched.
void Executor::modifyColumns(Table &t, std::vector<ColumnSpec> &specs)
{
    std::vector<std::pair<int, Column>> changes;
    for (ColumnSpec &spec : specs) {
        const int i = t.columnIndex(spec.name);
        if (i < 0)
            throw ora::invalidIdentifier(spec.name);
        const Column &old = t.columns[static_cast<std::size_t>(i)];
        Column c = old;
        if (spec.type) {
            const ColumnType to = declaredType(spec), &from = old.type;
            const bool filled = hasValues(t, i);
            if (to.base != from.base) {
                if (filled)
                    throw ora::mustBeEmptyToChangeType();
                if (to.isLong())
                    for (const Column &other : t.columns)
                        if (other.type.isLong())
                            throw ora::onlyOneLongColumn();
            } else if (to.isText() && to.length < from.length) {
                // A shorter length is accepted as long as each stored value fits. VARCHAR2(20) can
                // become VARCHAR2(10) when the longest value has 8, but not when one has 11.
                for (std::size_t r = 0; r < t.rows.size(); ++r)
                    if (storedLength(t.rows.value(r, static_cast<std::size_t>(i)), to, m_db) > to.length)
                        throw ora::cannotDecreaseLength();
            } else if (to.isNumeric() && filled) {
                // A negative precision means none was declared, so going from there to a declared
                // one narrows. Otherwise neither the whole digits (precision minus scale) nor the
                // scale may shrink: NUMBER(5,2) has 3 whole digits, so NUMBER(6,4) with 2 is
                // narrower despite its higher precision, while NUMBER(7,3) with 4 is not.
                const bool narrower =
                    (from.precision < 0 && to.precision >= 0) ||
                    (to.precision >= 0 && from.precision >= 0 &&
                     (to.precision - to.scale < from.precision - from.scale || to.scale < from.scale));
                if (narrower)
                    throw ora::mustBeEmptyToDecreasePrecision();
            }
            c.type = to;
        }
        if (spec.defaultExpr)
            setDefault(c, spec);
        if (spec.notNull) {
            // Stating what already holds is refused in both directions, so the present state is
            // needed first.
            const bool nullableNow = t.nullable(i);
            if (*spec.notNull) {
                if (!nullableNow)
                    throw ora::alreadyNotNull();
                // A default given in the same clause does not help here, as it is not written into
                // existing rows.
                for (std::size_t r = 0; r < t.rows.size(); ++r)
                    if (t.rows.value(r, static_cast<std::size_t>(i)).isNull())
                        throw ora::nullValuesFound(owner());
                c.declaredNotNull = true;
            } else {
                // A primary key column cannot become nullable: the same refusal.
                const Constraint *pk = t.primaryKey();
                if (nullableNow || (pk && pk->columns.contains(c.name)))
                    throw ora::alreadyNull();
                c.declaredNotNull = false;
            }
        }
        changes.emplace_back(i, std::move(c));
    }
    for (auto &[i, c] : changes)
        t.columns[static_cast<std::size_t>(i)] = std::move(c);
}

namespace {

// A column's name in an expression tree and in the text it was written as.
void renameInCondition(Expr &e, const QString &from, const QString &to)
{
    // Only the name changes. The column keeps its place in the row, so a position bound earlier
    // stays right.
    if (e.kind == Expr::Column && e.name == from)
        e.name = to;
    for (auto &a : e.args)
        renameInCondition(*a, from, to);
}

} // namespace

// The name is stored in the column, in constraints and their check conditions, in foreign keys
// that refer to it, in index keys and in triggers, and each must follow. Renaming a column to its
// own name is refused as a duplicate.
void Executor::renameColumn(Table &t, const QString &from, const QString &to)
{
    const int i = t.columnIndex(from);
    if (i < 0)
        throw ora::invalidIdentifier(from);
    if (t.columnIndex(to) >= 0)
        throw ora::duplicateColumn();
    t.columns[static_cast<std::size_t>(i)].name = to;
    // $ and # can be part of a name, so a plain word boundary would match too much. Renaming ID
    // leaves GRID and ID$1 alone.
    const QRegularExpression word(QStringLiteral("(?<![\\w$#\"])%1(?![\\w$#\"])").arg(QRegularExpression::escape(from)));
    for (Constraint &c : t.constraints) {
        // Anchored at both ends so that only whole list entries match: renaming ID must not turn
        // ID2 into something else. The escape is needed because $ has a meaning of its own in a
        // pattern.
        c.columns.replaceInStrings(QRegularExpression(u'^' + QRegularExpression::escape(from) + u'$'), to);
        if (c.kind == Constraint::Check) {
            renameInCondition(*c.check, from, to);
            c.condition.replace(word, to);
        }
    }
    for (const Reference &ref : referringKeys(t.name))
        ref.key.refColumns.replaceInStrings(QRegularExpression(u'^' + QRegularExpression::escape(from) + u'$'), to);
    // The text of a plain column key repeats the column's name, as addKey builds it, so both are
    // set.
    for (auto &[name, ix] : m_db.indexes)
        if (ix.table == t.name)
            for (IndexKey &k : ix.keys)
                if (k.column == from)
                    k.column = k.text = to;
    for (auto &[name, tr] : m_db.triggers)
        if (tr.definition.table == t.name && tr.definition.column == from)
            tr.definition.column = to;
}

void Executor::renameTable(Table &t, const QString &to)
{
    if (nameUsedByTableOrSequence(to))
        throw ora::nameInUse();
    const QString from = t.name;
    // Has to look up the referring keys by the old name, before anything is renamed. A foreign key
    // of the table to itself is among them.
    for (const Reference &ref : referringKeys(from))
        ref.key.refTable = to;
    for (auto &[name, ix] : m_db.indexes)
        if (ix.table == from)
            ix.table = to;
    for (auto &[name, tr] : m_db.triggers)
        if (tr.definition.table == from)
            tr.definition.table = to;
    // Taking the node out and putting it back changes the key without moving the Table, so the
    // caller's reference t stays valid. The insert cannot collide, because the new name was
    // checked above.
    auto node = m_db.tables.extract(from);
    node.key() = to;
    node.mapped().name = to;
    m_db.tables.insert(std::move(node));
}

void Executor::run(DropTableStmt &s)
{
    Table *t = m_db.findTable(s.name);
    if (!t)
        throw ora::tableNotFound();
    // A foreign key from the table to itself does not hold up the drop, as it disappears with the
    // table.
    if (!s.cascadeConstraints)
        for (const Reference &ref : referringKeys(s.name))
            if (ref.child.name != s.name)
                throw ora::tableReferenced();
    // With CASCADE CONSTRAINTS this removes the foreign keys of other tables that point here; they
    // would otherwise name a table that no longer exists.
    for (auto &[n, other] : m_db.tables)
        std::erase_if(other.constraints, [&](const Constraint &x) { return refersTo(x, s.name); });
    std::erase_if(m_db.indexes, [&](const auto &e) { return e.second.table == s.name; });
    std::erase_if(m_db.triggers, [&](const auto &e) { return e.second.definition.table == s.name; });
    m_db.tables.erase(s.name);
    m_db.changed = true;
}

} // namespace dbu::emulator
