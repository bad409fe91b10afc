/*
 * Carries out parsed SQL statements against an in-memory Database, following Oracle's rules and
 * error codes. execute passes a statement to the run overload for its type, handing a change meant
 * for another schema to a second Executor on that schema, while open gives the caller a Cursor
 * over a query. Inserts and updates work out and check whole rows first and touch index entries
 * and stored rows last, so that a refusal comes early. Tables, indexes, sequences and triggers sit
 * in separate maps of m_db and refer to each other by name, so a DDL statement has to bring them
 * into line together. m_db.changed records that the stored state differs.
 */
#include "Executor.h"

#include "Evaluator.h"
#include "OracleErrors.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <deque>
#include <limits>
#include <set>

namespace dbu::emulator {

namespace {

// Inherits the call operators of several lambdas, so that std::visit picks one by ordinary
// overload resolution. A lambda for an exact type wins over a generic one taking auto, which
// execute uses for the statement types it does not list.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduces the base list from the lambdas in the braces, as their types have no names a caller
// could write.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Stops at the first value that is not null. An empty table and a column holding nothing but nulls
// both give false, and modifyColumns may then change the column's base type.
bool hasValues(const Table &t, int column)
{
    for (std::size_t r = 0; r < t.rows.size(); ++r)
        if (!t.rows.value(r, static_cast<std::size_t>(column)).isNull())
            return true;
    return false;
}

// Measures the text as `type` would count it, so modifyColumns passes the new type and not the one
// the column still has. Null counts as 0 and so cannot block a shorter length.
qsizetype storedLength(const Value &v, const ColumnType &type, const Database &db)
{
    return v.isNull() ? 0 : textLength(v.toText(), type, db);
}

// Types a foreign key may join: numbers with numbers, texts with texts.
int typeFamily(const ColumnType &t)
{
    // Number types all map to one value and text types to another, so a shorter text column may
    // refer to a longer one. Every other type stands for itself and joins only its own base.
    if (t.isNumeric())
        return ColumnType::Number;
    if (t.isText())
        return ColumnType::Varchar2;
    return t.base;
}

// The columns of a foreign key in the order of the parent's primary key.
std::vector<int> childPositionsInParentOrder(const Table &child, const Constraint &fk, const Constraint &parentKey)
{
    // Keys are compared as encoded strings, so child and parent must encode their columns in the
    // same order. For a parent key (A, B) and a foreign key (X, Y) that references (B, A), A is
    // found at index 1 and gives Y, then B gives X. Each parent key column must occur in
    // refColumns, which addConstraint makes sure of; otherwise i would be -1.
    std::vector<int> positions;
    for (const QString &pkColumn : parentKey.columns) {
        const qsizetype i = fk.refColumns.indexOf(pkColumn);
        positions.push_back(child.columnIndex(fk.columns[i]));
    }
    return positions;
}

} // namespace

// Gives an offset its two-digit form and returns a region name unchanged. With " +5:30 " the
// blanks fall outside the captures, 5 is padded to two digits and the result is "+05:30". Hours
// run to 15 and are tested before minutes, so "+16:75" reports the hour.
QString normaliseTimeZone(const QString &zone)
{
    static const QRegularExpression offset(QStringLiteral("^\\s*([+-])(\\d{1,2}):(\\d{1,2})\\s*$"));
    static const QRegularExpression region(
        QStringLiteral("^[A-Za-z][A-Za-z0-9_+\\-]*(/[A-Za-z0-9_+\\-]+)*$"));
    const auto m = offset.match(zone);
    if (m.hasMatch()) {
        const int hours = m.captured(2).toInt(), minutes = m.captured(3).toInt();
        if (hours > 15)
            throw ora::timeZoneHour();
        if (minutes > 59)
            throw ora::timeZoneMinute();
        return QStringLiteral("%1%2:%3")
            .arg(m.captured(1))
            .arg(hours, 2, 10, QChar(u'0'))
            .arg(minutes, 2, 10, QChar(u'0'));
    }
    // The shape is tested first, so text with blanks or a colon is refused before QTimeZone sees
    // it.
    if (!region.match(zone).hasMatch() || !QTimeZone(zone.toUtf8()).isValid())
        throw ora::timeZoneRegionNotFound();
    return zone;
}

// Returns the number of rows for INSERT, UPDATE and DELETE and 0 for the rest. The statement is
// used up on the way: a query is moved out, default expressions are moved into columns and an
// owner may be cleared, so the same object cannot be run again.
std::int64_t Executor::execute(Statement &statement)
{
    // A change in another user's schema runs there. A client may read other
    // schemas but change only its own, as without system privileges.
    const QString owner = std::visit([](const auto &s) { return statementOwner(s); }, statement);
    if (!owner.isEmpty() && owner != m_db.user && !std::holds_alternative<SelectStmt>(statement)) {
        Database *other = m_db.schema(owner);
        // Statements that create a table, sequence or index name the missing user; the others
        // report a missing table, as if the object were simply not there.
        if (!other)
            throw std::holds_alternative<CreateTableStmt>(statement) ||
                          std::holds_alternative<CreateSequenceStmt>(statement) ||
                          std::holds_alternative<CreateIndexStmt>(statement)
                      ? ora::userNotFound(owner)
                      : ora::tableNotFound();
        if (m_mode == Mode::Client)
            throw ora::insufficientPrivileges();
        // Not every statement type has an owner member, so the test is made at compile time. With
        // the owner cleared, the statement reads as one of the other schema's own when it is run
        // there.
        std::visit([](auto &s) {
            if constexpr (requires { s.owner; })
                s.owner.clear();
        }, statement);
        // Cleared first, so that afterwards the flag tells whether this statement changed the
        // other schema. The result is then merged into m_db.changed without losing a change
        // already noted there.
        other->changed = false;
        const std::int64_t rows = Executor(*other, m_mode).execute(statement);
        m_db.changed = m_db.changed || other->changed;
        return rows;
    }
    return std::visit(Overloaded{[&](SelectStmt &s) -> std::int64_t {
                                     // Opening the cursor and dropping it delivers no rows, but an
                                     // error raised while it is set up still reaches the caller. A
                                     // caller who wants the rows uses open.
                                     auto shared = std::make_shared<SelectStmt>(std::move(s));
                                     Cursor cursor(m_db, shared);
                                     return 0;
                                 },
                                 [&](NoOpStmt &) -> std::int64_t { return 0; },
                                 [&](InsertStmt &s) { return run(s); }, [&](UpdateStmt &s) { return run(s); },
                                 [&](DeleteStmt &s) { return run(s); },
                                 [&](auto &s) -> std::int64_t {
                                     run(s);
                                     return 0;
                                 }},
                      statement);
}

// Moves the query out of the statement into a shared pointer that the cursor holds, so a statement
// can be opened once. Any other kind of statement is refused.
std::unique_ptr<Cursor> Executor::open(Statement &statement)
{
    auto *select = std::get_if<SelectStmt>(&statement);
    if (!select)
        throw DbError(QStringLiteral("The statement returns no result set; it is not a query"));
    return std::make_unique<Cursor>(m_db, std::make_shared<SelectStmt>(std::move(*select)));
}

// A new cursor already stands on the first row. No row gives null, one row gives its value and a
// second row is an error. The value is taken before next, which moves the cursor off that row.
Value scalarSubquery(const std::shared_ptr<SelectStmt> &select, Database &db)
{
    Cursor cursor(db, select);
    if (cursor.columnNames().size() != 1)
        throw ora::tooManyValues();
    if (cursor.atEnd())
        return Value();
    const Value v = cursor.value(0);
    cursor.next();
    if (!cursor.atEnd())
        throw ora::singleRowSubqueryMoreRows();
    return v;
}

// Collects the first column of each row, keeping duplicates and nulls. With anyColumns the query
// may have several columns, and the result then tells how many rows there are but nothing of the
// other columns.
std::vector<Value> subqueryColumn(const std::shared_ptr<SelectStmt> &select, Database &db, bool anyColumns)
{
    Cursor cursor(db, select);
    if (!anyColumns && cursor.columnNames().size() != 1)
        throw ora::tooManyValues();
    std::vector<Value> values;
    for (; !cursor.atEnd(); cursor.next())
        values.push_back(cursor.value(0));
    return values;
}

// --- helpers -------------------------------------------------------------

Table &Executor::tableForChange(const QString &name)
{
    if (Table *t = m_db.findTable(name))
        return *t;
    // A dictionary view can be read by name but is no table to change, so it gets the error for
    // missing privileges instead of the one for a missing table.
    if (isDictionaryView(name))
        throw ora::insufficientPrivileges();
    throw ora::tableNotFound();
}

bool Executor::nameUsedByTableOrSequence(const QString &name) const
{
    // Tables and sequences share one set of names. Indexes have their own, which CREATE INDEX and
    // addConstraint look up separately.
    return m_db.tables.count(name) > 0 || m_db.sequences.count(name) > 0;
}

// Constraint names are unique across the schema, not within a table. A table still being built, or
// a trial copy, is not in m_db.tables, so addConstraint also asks the table it was given.
bool Executor::constraintNameUsed(const QString &name) const
{
    for (const auto &[n, t] : m_db.tables)
        if (t.constraint(name))
            return true;
    return false;
}

// The expression is bound to an empty Scope because a default has no row whose columns it could
// read. Both checks come before the column is touched, and the last line takes the expression out
// of the spec.
void Executor::setDefault(Column &c, ColumnSpec &spec)
{
    bind(*spec.defaultExpr, Scope{});
    checkSequencesExist(*spec.defaultExpr);
    c.defaultText = spec.defaultText;
    c.defaultExpr = std::shared_ptr<const Expr>(std::move(spec.defaultExpr));
}

// A default may draw from a sequence (since 12c), which must exist then.
void Executor::checkSequencesExist(const Expr &e) const
{
    // The recursion finds a sequence nested in a function call or a sum as well. It asks only
    // whether the sequence exists and draws no number from it.
    if ((e.kind == Expr::NextVal || e.kind == Expr::CurrVal) && !m_db.sequences.count(e.name))
        throw ora::sequenceNotFound();
    for (const auto &a : e.args)
        checkSequencesExist(*a);
}

// Needs a spec with a type, as it dereferences spec.type. modifyColumns, where the type may be
// left out, therefore starts from the old column instead. A spec that says nothing about NOT NULL
// gives a nullable column.
Column Executor::makeColumn(ColumnSpec &spec)
{
    Column c;
    c.name = spec.name;
    c.type = declaredType(*spec.type);
    c.declaredNotNull = spec.notNull.value_or(false);
    if (spec.defaultExpr)
        setDefault(c, spec);
    return c;
}

// The longest length allowed is asked for with the database at hand, so it is not a fixed number
// here. Types other than text pass unchanged.
ColumnType Executor::declaredType(const ColumnType &type) const
{
    if (type.isText() && type.length > longestDeclared(type, m_db))
        throw ora::lengthTooLong();
    return type;
}

// Writes the sequence's next number into the trigger's column, even over a value the INSERT gave.
// Nothing here takes a drawn number back when the row is refused later. One invalid trigger on the
// table refuses the insert.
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

// The unique indexes of t forget the keys of `rows` and take those of
// `newRows` (none for a delete); checkNewKeys has checked them.
void Executor::replaceIndexKeys(const Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> &newRows)
{
    // All old keys go before the new ones come. If two rows swap keys 1 and 2, going row by row
    // would erase 1, find 2 already there, then erase 2 and lose it. The old keys are read from
    // t.rows, so this must run before the new rows are stored.
    for (auto &[name, ix] : m_db.indexes) {
        if (ix.table != t.name || !ix.checksUniqueness())
            continue;
        const std::vector<int> positions = uniquePositions(ix, t);
        for (std::size_t r : rows)
            if (auto k = indexKey(ix, positions, t.rows[r]))
                ix.entries.erase(*k);
        for (const Row &nr : newRows)
            if (auto k = indexKey(ix, positions, nr))
                ix.entries.insert(std::move(*k));
    }
}

// Unique keys of the rows that replace `rows` (none for an insert).
void Executor::checkNewKeys(Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> &newRows)
{
    // A key already in the index is no clash if one of the replaced rows holds it. Raising the
    // keys 1 and 2 by one gives 2 and 3: 2 is in the index but also in `removed`, so it passes.
    // `added` catches two new rows with the same key, and a row without a key is skipped.
    for (auto &[name, ix] : m_db.indexes) {
        if (ix.table != t.name || !ix.checksUniqueness())
            continue;
        const std::vector<int> positions = uniquePositions(ix, t);
        std::set<std::string> removed, added;
        for (std::size_t i : rows)
            if (auto k = indexKey(ix, positions, t.rows[i]))
                removed.insert(*k);
        for (const Row &r : newRows) {
            const auto k = indexKey(ix, positions, r);
            if (!k)
                continue;
            if ((ix.entries.contains(*k) && !removed.count(*k)) || !added.insert(*k).second)
                throw ora::uniqueViolated(owner(), ix.uniquenessName());
        }
    }
}

// Tells run(UpdateStmt) whether it has to build whole new rows. A check constraint counts whatever
// columns are assigned; a key or a uniqueness-checking index counts only when one of its columns
// is. If this missed a case, the update would skip the checks and leave index entries stale.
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

// Looks for the parent of each row in `rows`. With `only`, a single constraint of t is tested,
// which addConstraint uses for the one it has just appended.
template <class Rows>
void Executor::checkParentsExist(const Table &t, const Rows &rows, const Constraint *only)
{
    for (const Constraint &fk : t.constraints) {
        if (fk.kind != Constraint::ForeignKey || (only && only != &fk))
            continue;
        // A table that refers to itself is taken from t and not looked up, since t may be a new
        // table or a trial copy that the map does not hold.
        const Table *parent = fk.refTable == t.name ? &t : m_db.findTable(fk.refTable);
        const Constraint *pk = parent ? parent->primaryKey() : nullptr;
        if (!pk)
            continue;
        const Index *pkIndex = enforcingIndex(m_db, pk->name);
        const std::vector<int> positions = childPositionsInParentOrder(t, fk, *pk);
        // In a table that refers to itself, a row may point to itself or to another row of the
        // same batch. A first row with key 1 and parent 1 has no entry in the index yet and is
        // found here. It also serves while the key's index is still waiting in newIndexes.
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

// Here `rows` holds positions in t, and newRows, when given, runs parallel to it, so rows[n]
// becomes (*newRows)[n]. A null newRows means the rows are deleted.
void Executor::checkNoChildren(const Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> *newRows)
{
    const Constraint *pk = t.primaryKey();
    if (!pk || rows.empty())
        return;
    const std::vector<int> pkPositions = columnPositions(t, pk->columns);
    for (const auto &[childName, child] : m_db.tables) {
        for (const Constraint &fk : child.constraints) {
            if (fk.kind != Constraint::ForeignKey || fk.refTable != t.name)
                continue;
            // The child's keys are gathered once for each foreign key, so each parent row then
            // costs a lookup and not a scan of the child.
            std::set<std::string> childKeys;
            const std::vector<int> positions = childPositionsInParentOrder(child, fk, *pk);
            for (const Row &r : child.rows)
                if (auto k = columnsKey(positions, r))
                    childKeys.insert(*k);
            for (std::size_t n = 0; n < rows.size(); ++n) {
                const auto oldKey = columnsKey(pkPositions, t.rows[rows[n]]);
                if (!oldKey || !childKeys.count(*oldKey))
                    continue;
                // An update that leaves the key as it was takes no parent away, even if children
                // refer to it.
                if (newRows && columnsKey(pkPositions, (*newRows)[n]) == oldKey)
                    continue;
                throw ora::childRecordFound(owner(), fk.name);
            }
        }
    }
}

// Rows of t that a check constraint of t refuses: ORA-02290, or with
// `validating` the message of a constraint being added.
template <class Rows>
void Executor::checkConditions(const Table &t, const Rows &rows, const Constraint *only)
{
    // With `only`, a single constraint is tested and the error is the one for a constraint that
    // cannot be added.
    for (const Constraint &c : t.constraints) {
        if (c.kind != Constraint::Check || (only && only != &c))
            continue;
        // Bound to the columns t has at this call, because t may be a trial copy or may have
        // gained or lost columns since the condition was last tested.
        bind(*c.check, Scope{&t.columns, t.name, QString(), false});
        if (!modelsCondition(*c.check))
            continue;  // kept as written, not enforced
        for (const Row &r : rows) {
            EvalContext ctx{m_db, &r};
            // A condition has three outcomes and only a plain false refuses the row. CHECK (N > 0)
            // lets a null N through, whereas a WHERE clause on the same row must come out true to
            // match.
            if (test(*c.check, ctx) == false)
                throw only ? ora::cannotValidateCheck(owner(), c.name) : ora::checkViolated(owner(), c.name);
        }
    }
}

// --- DML -----------------------------------------------------------------

namespace {

// Turns a PRIMARY KEY written with a column into the form addConstraint takes. The kind is not
// set, so this relies on a fresh ConstraintSpec being a primary key.
ConstraintSpec inlinePrimaryKey(const ColumnSpec &spec)
{
    ConstraintSpec c;
    c.name = spec.inlineConstraintName;
    c.columns = {spec.name};
    return c;
}

// The positions of the named columns, each named once.
std::vector<int> distinctColumnPositions(const Table &t, const QStringList &names)
{
    // Keeps the order in which the names were written and gives one position for each name;
    // callers count on both.
    std::vector<int> positions;
    for (const QString &name : names) {
        const int i = t.columnIndex(name);
        if (i < 0)
            throw ora::invalidIdentifier(name);
        if (std::find(positions.begin(), positions.end(), i) != positions.end())
            throw ora::duplicateColumn();
        positions.push_back(i);
    }
    return positions;
}

} // namespace

// Says which column each value goes to: value i belongs to column targets[i]. For a table (A, B,
// C) and the list (C, A) the result is 2, 0. Without a list it is every column in table order.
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
    // The counts are compared before anything is evaluated, so a statement with the wrong number
    // of values draws no number from a sequence.
    if (s.values.size() < targets.size())
        throw ora::notEnoughValues();
    if (s.values.size() > targets.size())
        throw ora::tooManyValues();
    std::vector<Value> values;
    EvalContext ctx{m_db, nullptr};
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The keyword DEFAULT is resolved here and then passed on as a given value. insertRow
        // therefore does not evaluate the default again, which could draw a second number from a
        // sequence. A column without a default gets null.
        if (s.values[i]->kind == Expr::Default) {
            const Column &c = t.columns[static_cast<std::size_t>(targets[i])];
            values.push_back(c.defaultExpr ? evaluate(*c.defaultExpr, ctx) : Value());
            continue;
        }
        // The empty Scope leaves no columns to refer to, matching the context, which has no row.
        bind(*s.values[i], Scope{});
        values.push_back(evaluate(*s.values[i], ctx));
    }
    insertRow(t, targets, std::move(values));
    return 1;
}

// The way in for values that are already computed; the column list and the counts get the same
// checks as in an INSERT statement.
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

// Completes, converts and checks one row, then stores it. The caller must pass as many values as
// targets. Index entries and the row itself are written only after the last check.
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
    // A default fills only a column the insert did not mention. A null given explicitly stays null
    // and may be refused below.
    for (std::size_t c = 0; c < t.columns.size(); ++c)
        if (!given[c] && t.columns[c].defaultExpr)
            row[c] = evaluate(*t.columns[c].defaultExpr, ctx);
    // Triggers run after the defaults and before conversion, so the number they supply is fitted
    // to the column's type and can satisfy NOT NULL for a column that was left out.
    fireTriggers(t, row);
    for (std::size_t c = 0; c < t.columns.size(); ++c) {
        row[c] = storeAs(row[c], t.columns[c], m_db, t.name);
        if (row[c].isNull() && !t.nullable(static_cast<int>(c)))
            throw ora::cannotInsertNull(owner(), t.name, t.columns[c].name);
    }
    // Tested after storeAs, so a condition sees the value as it will be stored and not as it was
    // written.
    checkConditions(t, std::vector<Row>{row});
    // New keys are only collected while the indexes are tested. A clash in a later index, or a
    // missing parent, then leaves the earlier indexes without a key for a row that was never
    // stored.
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
    // Targets and assignments run parallel: targets[a] is the column that s.assignments[a] sets.
    // Naming a column twice is refused, as it would leave open which value counts.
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
    // Holds the values row after row, so target a of matched row n is at n * targets.size() + a.
    // With two targets, the second value of the third matched row (n = 2, a = 1) is at 5.
    std::deque<Value> assigned;  // grows without copying itself
    Row row;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        t.rows.read(r, row);
        // The expressions read the row as it was before the update, so SET A = B, B = A swaps the
        // two values.
        EvalContext ctx{m_db, &row};
        // A condition that is neither true nor false does not match the row.
        if (s.where && test(*s.where, ctx) != true)
            continue;
        for (std::size_t a = 0; a < targets.size(); ++a) {
            const auto c = static_cast<std::size_t>(targets[a]);
            Value v = storeAs(evaluate(*s.assignments[a].second, ctx), t.columns[c], m_db, t.name);
            if (v.isNull() && !t.nullable(targets[a]))
                throw ora::cannotUpdateToNull(owner(), t.name, t.columns[c].name);
            assigned.push_back(std::move(v));
        }
        matched.push_back(r);
    }
    if (matched.empty())
        return 0;
    // The short way: no constraint or unique index reads the assigned columns, and null was
    // refused above, so no rule check is left to fail once storing begins.
    if (!keysRead(t, targets)) {
        for (std::size_t n = 0; n < matched.size(); ++n) {
            t.rows.read(matched[n], row);
            bool rowChanged = false;
            for (std::size_t a = 0; a < targets.size(); ++a) {
                Value &v = assigned[n * targets.size() + a];
                Value &stored = row[static_cast<std::size_t>(targets[a])];
                // A row is written back only if some value differs, though it still counts towards
                // the result.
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
        return static_cast<std::int64_t>(matched.size());
    }
    // The long way: whole new rows, with newRows[n] replacing row matched[n]. The checks below
    // depend on the two lists running parallel.
    std::vector<Row> newRows;
    newRows.reserve(matched.size());
    for (std::size_t n = 0; n < matched.size(); ++n) {
        Row nr = t.rows[matched[n]];
        for (std::size_t a = 0; a < targets.size(); ++a)
            nr[static_cast<std::size_t>(targets[a])] = std::move(assigned[n * targets.size() + a]);
        newRows.push_back(std::move(nr));
    }
    checkConditions(t, newRows);
    checkNewKeys(t, matched, newRows);
    checkParentsExist(t, newRows);
    checkNoChildren(t, matched, &newRows);
    // The first step that changes anything; the four checks above may all throw. It must also
    // precede the loop below, because it reads the old keys from the rows still stored.
    replaceIndexKeys(t, matched, newRows);
    // An update that stores the values already there leaves the database as
    // it was: the dump is not rewritten for it.
    for (std::size_t n = 0; n < matched.size(); ++n) {
        if (t.rows[matched[n]] != newRows[n]) {
            t.rows.set(matched[n], newRows[n]);
            m_db.changed = true;
        }
    }
    return static_cast<std::int64_t>(matched.size());
}

std::int64_t Executor::run(DeleteStmt &s)
{
    Table &t = tableForChange(s.table);
    if (s.where) {
        bind(*s.where, Scope{&t.columns, t.name, QString(), false});
        checkLongUse(*s.where, t.columns, false);
    }
    // Positions are collected first and the rows removed afterwards, because removing during the
    // scan would shift the rows still to be read.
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
    // True if some foreign key to this table has a delete rule other than NO ACTION, whether or
    // not a child row exists. Only then is the cost of copying the tables and indexes below paid.
    bool cascades = false;
    for (const auto &[name, child] : m_db.tables)
        for (const Constraint &fk : child.constraints)
            cascades = cascades || (fk.kind == Constraint::ForeignKey && fk.refTable == t.name &&
                                    fk.deleteRule != QLatin1String("NO ACTION"));
    if (!cascades) {
        removeRows(t, matched);
        return static_cast<std::int64_t>(matched.size());
    }
    // Rows of other tables change first: a refusal further down must leave
    // them as they were.
    const auto tables = m_db.tables;
    // Index entries change along with the rows, so the two maps have to be saved and put back
    // together.
    const auto indexes = m_db.indexes;
    try {
        removeRows(t, matched);
    } catch (const DbError &) {
        // Putting the map back may replace the Table that t refers to, so t is not used after
        // this.
        m_db.tables = tables;
        m_db.indexes = indexes;
        throw;
    }
    return static_cast<std::int64_t>(matched.size());
}

// Deletes rows of t: the rows of tables whose foreign keys say ON DELETE
// CASCADE go with them, those that say SET NULL lose their reference, and
// any other child row refuses the delete (ORA-02292).
void Executor::removeRows(Table &t, std::vector<std::size_t> rows)
{
    // A foreign key needs a primary key to refer to, so without one there are no child rows to
    // settle.
    const Constraint *pk = t.primaryKey();
    if (pk && !rows.empty()) {
        const std::vector<int> pkPositions = columnPositions(t, pk->columns);
        std::set<std::string> keys;
        for (std::size_t r : rows)
            if (auto k = columnsKey(pkPositions, t.rows[r]))
                keys.insert(*k);
        for (auto &[childName, child] : m_db.tables) {
            for (const Constraint &fk : child.constraints) {
                if (fk.kind != Constraint::ForeignKey || fk.refTable != t.name || fk.deleteRule == QLatin1String("NO ACTION"))
                    continue;
                const std::vector<int> positions = childPositionsInParentOrder(child, fk, *pk);
                std::vector<std::size_t> referring;
                for (std::size_t r = 0; r < child.rows.size(); ++r) {
                    const auto k = columnsKey(positions, child.rows[r]);
                    if (k && keys.count(*k) && !(&child == &t && std::find(rows.begin(), rows.end(), r) != rows.end()))
                        referring.push_back(r);
                }
                if (referring.empty())
                    continue;
                if (fk.deleteRule == QLatin1String("CASCADE")) {
                    removeRows(child, referring);
                    continue;
                }
                // SET NULL is an update of the child, so it has to pass the child's own rules:
                // nullable columns, check conditions and unique keys. All new rows are built and
                // checked before the first is stored.
                std::vector<Row> newRows;
                for (std::size_t r : referring) {
                    Row nr = child.rows[r];
                    for (int p : positions) {
                        if (!child.nullable(p))
                            throw ora::cannotUpdateToNull(owner(), child.name,
                                                          child.columns[static_cast<std::size_t>(p)].name);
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
        }
    }
    // Comes after the CASCADE and SET NULL children have been dealt with; their rows would
    // otherwise still count as children here and refuse the delete.
    checkNoChildren(t, rows, nullptr);
    replaceIndexKeys(t, rows, {});
    // The rows are marked and removed in one call, as removing them one by one would shift the
    // positions that follow.
    std::vector<bool> drop(t.rows.size(), false);
    for (std::size_t r : rows)
        drop[r] = true;
    t.rows.removeMarked(drop);
    m_db.changed = true;
}

// --- tables --------------------------------------------------------------

void Executor::run(CreateTableStmt &s)
{
    // Builds the table and its indexes in local variables and puts them into the maps at the end,
    // so a refused column or constraint leaves no half-made table behind.
    if (nameUsedByTableOrSequence(s.name))
        throw ora::nameInUse();
    if (s.storage.tablespace && *s.storage.tablespace != QLatin1String("USERS"))
        throw ora::tablespaceNotFound(*s.storage.tablespace);
    Table t;
    t.name = s.name;
    t.storage = s.storage;
    // Constraints written with the columns come first and those of the table after them.
    // addConstraint takes them in this order, which is also the order in which unnamed ones get
    // their system names.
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
    // Two equal foreign keys in one CREATE TABLE have an error of their own. They are caught here,
    // before addConstraint would report the second as already existing.
    for (ConstraintSpec &c : s.constraints) {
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
    // The name is copied into the map's key before the index is moved, since a pair builds its
    // first member first.
    for (Index &ix : newIndexes)
        m_db.indexes.emplace(ix.name, std::move(ix));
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
    // Reached only if the action went through; a refusal throws past it.
    m_db.changed = true;
}

// Checks every new column before the first is added. The limit of one LONG counts the columns the
// table already has as well as the new ones.
void Executor::addColumns(Table &t, std::vector<ColumnSpec> &specs)
{
    int longColumns = 0;
    for (const Column &c : t.columns)
        longColumns += c.type.isLong() ? 1 : 0;
    std::vector<Column> columns;
    // Runs parallel to `columns`: fill[i] is what the existing rows get in columns[i], null if it
    // has no default.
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
    if (inlineKey) {
        if (t.primaryKey())
            throw ora::onlyOnePrimaryKey();
        // Existing rows would all get the same value in the key column. One row with a value can
        // become the key, but three rows filled with 7 would hold the key 7 three times, so more
        // than one row is refused outright.
        for (std::size_t i = 0; i < specs.size(); ++i) {
            if (!specs[i].inlinePrimaryKey)
                continue;
            if (!t.rows.empty() && fill[i].isNull())
                throw ora::nullsInKeyColumn();
            if (t.rows.size() > 1)
                throw ora::cannotValidatePrimaryKey(owner(), specs[i].inlineConstraintName);
        }
    }
    // Adds the columns and widens the rows together, keeping each row as long as the column list.
    // It works on the real table or on the trial copy.
    auto append = [&](Table &to) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            to.columns.push_back(columns[i]);
            to.rows.changeEach([&](Row &r) { r.push_back(fill[i]); });
        }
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
    // Every constraint has been accepted by now. Assigning to t keeps its place in the map, and
    // the indexes waiting in newIndexes can follow.
    t = std::move(trial);
    for (Index &ix : newIndexes)
        m_db.indexes.emplace(ix.name, std::move(ix));
}

void Executor::dropColumns(Table &t, const QStringList &names)
{
    // All refusals come before the first change. Constraints go next, then indexes, and the
    // columns last, because the earlier steps still find columns by name.
    std::vector<int> positions = distinctColumnPositions(t, names);
    if (positions.size() >= t.columns.size())
        throw ora::cannotDropAllColumns();
    auto dropped = [&](const QString &c) { return names.contains(c); };
    QStringList constraintsToDrop;
    for (const Constraint &c : t.constraints) {
        // A constraint goes only when all its columns do. Dropping A from a key on (A, B) gives 1
        // hit of 2 and is refused; dropping A and B together removes the key too.
        const auto hit = std::count_if(c.columns.begin(), c.columns.end(), dropped);
        if (hit == 0)
            continue;
        if (hit < c.columns.size())
            throw ora::multiColumnConstraint();
        // A primary key that a foreign key refers to cannot go with its columns. The exception is
        // a foreign key of this same table whose own columns are all dropped in the same
        // statement.
        if (c.kind == Constraint::PrimaryKey) {
            for (const auto &[n, other] : m_db.tables)
                for (const Constraint &fk : other.constraints)
                    if (fk.kind == Constraint::ForeignKey && fk.refTable == t.name &&
                        !(n == t.name && std::all_of(fk.columns.begin(), fk.columns.end(), dropped)))
                        throw ora::parentKeyColumn();
        }
        constraintsToDrop << c.name;
    }
    // A constant in an index has an empty column name and does not tie the index to a dropped
    // column.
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
    // Done while the columns are still in place, since releaseKeyIndex may rebuild an index's
    // entries from the table's rows.
    for (const QString &c : constraintsToDrop) {
        releaseKeyIndex(t, c);
        t.constraints.erase(std::remove_if(t.constraints.begin(), t.constraints.end(),
                                           [&](const Constraint &x) { return x.name == c; }),
                            t.constraints.end());
    }
    std::erase_if(m_db.indexes, [&](const auto &e) { return usesDropped(e.second); });
    // Columns are erased from the highest position down. For positions 1 and 3, erasing 1 first
    // would move column 3 to 2 and the next step would hit the wrong one.
    std::sort(positions.rbegin(), positions.rend());
    for (int p : positions) {
        t.columns.erase(t.columns.begin() + p);
        t.rows.changeEach([p](Row &r) { r.erase(r.begin() + p); });
    }
}

void Executor::modifyColumns(Table &t, std::vector<ColumnSpec> &specs)
{
    // The new columns are prepared here and stored only after every spec has passed, so one bad
    // column leaves the others unchanged too.
    std::vector<std::pair<int, Column>> changes;
    for (ColumnSpec &spec : specs) {
        const int i = t.columnIndex(spec.name);
        if (i < 0)
            throw ora::invalidIdentifier(spec.name);
        const Column &old = t.columns[static_cast<std::size_t>(i)];
        Column c = old;
        if (spec.type) {
            const ColumnType to = declaredType(*spec.type), &from = old.type;
            const bool filled = hasValues(t, i);
            if (to.base != from.base) {
                if (filled)
                    throw ora::mustBeEmptyToChangeType();
                if (to.isLong())
                    for (const Column &other : t.columns)
                        if (other.type.isLong())
                            throw ora::onlyOneLongColumn();
            } else if (to.isText() && to.length < from.length) {
                // Shortening depends on the values actually stored: a column may go below its
                // declared length as long as each text fits the new one.
                for (const Row &r : t.rows)
                    if (storedLength(r[static_cast<std::size_t>(i)], to, m_db) > to.length)
                        throw ora::cannotDecreaseLength();
            } else if (to.isNumeric() && filled) {
                // A filled number column may lose digits on neither side of the point.
                // NUMBER(10,2) has 8 digits before it, so (11,4) with 7 is refused although both
                // numbers grew, while (12,4) keeps 8 and passes. A negative precision means no
                // limit, so going from one to a limit counts as narrower.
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
            // Asks the table and not the column's own flag, because a primary key makes a column
            // mandatory even when declaredNotNull is false.
            const bool nullableNow = t.nullable(i);
            if (*spec.notNull) {
                if (!nullableNow)
                    throw ora::alreadyNotNull();
                for (const Row &r : t.rows)
                    if (r[static_cast<std::size_t>(i)].isNull())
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

// An index of t that can enforce a key on `columns`: one that enforces no
// key yet and leads with those columns, in any order; a unique one must
// have no more.
Index *Executor::usableIndex(const Table &t, const QStringList &columns)
{
    for (auto &[name, ix] : m_db.indexes) {
        if (ix.table != t.name || !ix.constraint.isEmpty() || ix.keys.size() < static_cast<std::size_t>(columns.size()) ||
            (ix.unique && ix.keys.size() != static_cast<std::size_t>(columns.size())))
            continue;
        // Only as many keys as the constraint has columns are compared, both lists sorted. For a
        // key on (A, B) an index on (B, A, C) will do, but one on (A, C, B) leads with A and C and
        // will not.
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

// Checks a constraint against the rows t holds and appends it to t. A new index for a key is only
// put into newIndexes; the caller moves it to m_db.indexes once the whole statement has passed. t
// need not be in m_db yet.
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
        c.condition = spec.condition;
        c.check = spec.check;
        // Appended before the test because checkConditions picks its constraint by address within
        // t.constraints. If a row fails, it is taken off again.
        t.constraints.push_back(c);
        try {
            checkConditions(t, t.rows, &t.constraints.back());
        } catch (const DbError &) {
            t.constraints.pop_back();
            throw;
        }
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
    if (c.kind == Constraint::PrimaryKey || c.kind == Constraint::Unique) {
        const bool primary = c.kind == Constraint::PrimaryKey;
        if (primary && t.primaryKey())
            throw ora::onlyOnePrimaryKey();
        // A second key on the same columns would only repeat the first.
        for (const Constraint &other : t.constraints)
            if ((other.kind == Constraint::PrimaryKey || other.kind == Constraint::Unique) && other.columns == c.columns)
                throw ora::keyExists();
        Index *existing = usableIndex(t, c.columns);
        // An earlier constraint of the same statement may have an index waiting under this name,
        // which m_db.indexes does not show yet.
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
        // The entries are built in the local index from the rows present, so a null in a primary
        // key or a duplicate is found before the table or an existing index is touched.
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
        // An index that was there keeps its own keys and its madeForKey flag, by which
        // releaseKeyIndex later knows to hand it back and not to delete it. It takes over the
        // entries just built, which cover the key's columns.
        if (existing) {
            existing->constraint = ix.constraint;
            existing->entries = std::move(ix.entries);
        } else {
            newIndexes.push_back(std::move(ix));
        }
        return;
    }
    if (!spec.deleteRule.isEmpty())
        c.deleteRule = spec.deleteRule;
    // A key references a table of its own schema here.
    if (!spec.refOwner.isEmpty() && spec.refOwner != m_db.user)
        throw m_db.schema(spec.refOwner) ? ora::insufficientPrivileges() : ora::tableNotFound();
    c.refTable = spec.refTable;
    const Table *parent = spec.refTable == t.name ? &t : m_db.findTable(spec.refTable);
    if (!parent)
        throw ora::tableNotFound();
    const Constraint *pk = parent->primaryKey();
    if (!pk)
        throw ora::noMatchingKey();
    // Without a column list the reference goes to the parent's primary key in that key's own
    // order.
    c.refColumns = spec.refColumns.isEmpty() ? pk->columns : spec.refColumns;
    for (const QString &col : c.refColumns)
        if (parent->columnIndex(col) < 0)
            throw ora::invalidIdentifier(col);
    if (c.refColumns.size() != c.columns.size())
        throw ora::referencingColumnCount();
    // The order may differ from the primary key but the columns may not: for a key (A, B) the list
    // (B, A) is accepted and (A) alone is not. childPositionsInParentOrder depends on this.
    QStringList a = c.refColumns, b = pk->columns;
    a.sort();
    b.sort();
    if (a != b)
        throw ora::noMatchingKey();
    // Columns are paired as they were written, the first with the first, and each pair has to be
    // of one family.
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
        // checkParentsExist words its error for a changed row, so it is replaced by the one for a
        // constraint that cannot be added. c was copied into the list, not moved, so its name is
        // still there.
        throw ora::cannotValidateForeignKey(owner(), c.name);
    }
}

namespace {

// A column's name in an expression tree and in the text it was written as.
void renameInCondition(Expr &e, const QString &from, const QString &to)
{
    if (e.kind == Expr::Column && e.name == from)
        e.name = to;
    for (auto &a : e.args)
        renameInCondition(*a, from, to);
}

} // namespace

void Executor::renameColumn(Table &t, const QString &from, const QString &to)
{
    // A column's name is stored in the table, its constraints, foreign keys that refer to it,
    // index keys and triggers. All are changed below, and both refusals come before the first
    // change.
    const int i = t.columnIndex(from);
    if (i < 0)
        throw ora::invalidIdentifier(from);
    if (t.columnIndex(to) >= 0)
        throw ora::duplicateColumn();
    t.columns[static_cast<std::size_t>(i)].name = to;
    // Finds the name as a whole word in the condition's text. A plain word boundary would not do,
    // as $ and # belong to names: renaming ID leaves ID_2, ID$X and a quoted "ID" alone.
    const QRegularExpression word(QStringLiteral("(?<![\\w$#\"])%1(?![\\w$#\"])").arg(QRegularExpression::escape(from)));
    for (Constraint &c : t.constraints) {
        // replaceInStrings also replaces inside a string, so the pattern is anchored at both ends;
        // without that, renaming ID would turn up in VALID. The name is escaped because $ has a
        // meaning in a pattern.
        c.columns.replaceInStrings(QRegularExpression(u'^' + QRegularExpression::escape(from) + u'$'), to);
        if (c.kind == Constraint::Check) {
            renameInCondition(*c.check, from, to);
            c.condition.replace(word, to);
        }
    }
    for (auto &[name, other] : m_db.tables)
        for (Constraint &fk : other.constraints)
            if (fk.kind == Constraint::ForeignKey && fk.refTable == t.name)
                fk.refColumns.replaceInStrings(QRegularExpression(u'^' + QRegularExpression::escape(from) + u'$'), to);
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
    // A copy, because t.name itself changes below. The loops still compare with the old name.
    const QString from = t.name;
    for (auto &[name, other] : m_db.tables)
        for (Constraint &fk : other.constraints)
            if (fk.kind == Constraint::ForeignKey && fk.refTable == from)
                fk.refTable = to;
    for (auto &[name, ix] : m_db.indexes)
        if (ix.table == from)
            ix.table = to;
    for (auto &[name, tr] : m_db.triggers)
        if (tr.definition.table == from)
            tr.definition.table = to;
    // The map entry is taken out, given its new key and put back, so the rows are not copied. The
    // key and the table's own name must agree, hence both are set.
    auto node = m_db.tables.extract(from);
    node.key() = to;
    node.mapped().name = to;
    m_db.tables.insert(std::move(node));
}

void Executor::dropConstraint(Table &t, const QString &name)
{
    const Constraint *c = t.constraint(name);
    if (!c)
        throw ora::nonexistentConstraint();
    // Foreign keys refer to nothing but primary keys, so any foreign key to this table, even one
    // of its own, depends on this constraint.
    if (c->kind == Constraint::PrimaryKey) {
        for (const auto &[n, other] : m_db.tables)
            for (const Constraint &fk : other.constraints)
                if (fk.kind == Constraint::ForeignKey && fk.refTable == t.name)
                    throw ora::keyReferenced();
    }
    releaseKeyIndex(t, name);
    t.constraints.erase(std::remove_if(t.constraints.begin(), t.constraints.end(),
                                       [&](const Constraint &x) { return x.name == name; }),
                        t.constraints.end());
}

// The index that came with a key goes with it; one that was there before
// stays, as an index of its own again.
void Executor::releaseKeyIndex(const Table &t, const QString &constraint)
{
    // Check constraints and foreign keys have no index, so there is nothing to release for them.
    const Index *enforcing = enforcingIndex(m_db, constraint);
    if (!enforcing)
        return;
    const auto it = m_db.indexes.find(enforcing->name);
    if (it->second.madeForKey) {
        m_db.indexes.erase(it);
        return;
    }
    // While it served the key, its entries covered the key's columns. On its own it follows its
    // own key list again, so the entries are built anew.
    it->second.constraint.clear();
    rebuildEntries(it->second, t);
}

void Executor::run(DropTableStmt &s)
{
    Table *t = m_db.findTable(s.name);
    if (!t)
        throw ora::tableNotFound();
    // Looks through all other tables before anything is removed, so a refusal changes nothing. The
    // table's references to itself do not stand in the way.
    for (auto &[n, other] : m_db.tables) {
        if (n == s.name)
            continue;
        for (const Constraint &fk : other.constraints)
            if (fk.kind == Constraint::ForeignKey && fk.refTable == s.name && !s.cascadeConstraints)
                throw ora::tableReferenced();
    }
    for (auto &[n, other] : m_db.tables)
        other.constraints.erase(std::remove_if(other.constraints.begin(), other.constraints.end(),
                                               [&](const Constraint &x) {
                                                   return x.kind == Constraint::ForeignKey && x.refTable == s.name;
                                               }),
                                other.constraints.end());
    // Indexes and triggers name their table and go with it. Sequences stand on their own and stay,
    // even if a dropped trigger drew from them.
    std::erase_if(m_db.indexes, [&](const auto &e) { return e.second.table == s.name; });
    std::erase_if(m_db.triggers, [&](const auto &e) { return e.second.definition.table == s.name; });
    m_db.tables.erase(s.name);
    m_db.changed = true;
}

// --- indexes, sequences, triggers ----------------------------------------

void Executor::run(CreateIndexStmt &s)
{
    if (m_db.indexes.count(s.name))
        throw ora::nameInUse();
    if (s.tablespace && *s.tablespace != QLatin1String("USERS"))
        throw ora::tablespaceNotFound(*s.tablespace);
    Table &t = tableForChange(s.table);
    Index ix;
    ix.name = s.name;
    ix.table = t.name;
    ix.unique = s.unique;
    QStringList seen;
    // A key is either a column or a constant with an empty column name. Only columns are looked up
    // and tested for repeats.
    for (const IndexKeySpec &k : s.keys) {
        if (!k.column.isEmpty()) {
            if (t.columnIndex(k.column) < 0)
                throw ora::invalidIdentifier(k.column);
            if (seen.contains(k.column))
                throw ora::duplicateColumn();
            seen << k.column;
        }
        ix.keys.push_back({k.column, k.constant, k.text});
    }
    // One index a column list, whether a key's or one's own.
    auto keyText = [](const IndexKey &k) { return k.column.isEmpty() ? k.text : k.column; };
    // The lists must match in length and order, so indexes on (A), (A, B) and (B, A) can exist
    // side by side.
    for (const auto &[name, other] : m_db.indexes)
        if (other.table == ix.table &&
            std::equal(other.keys.begin(), other.keys.end(), ix.keys.begin(), ix.keys.end(),
                       [&](const IndexKey &a, const IndexKey &b) { return keyText(a) == keyText(b); }))
            throw ora::columnListIndexed();
    // Entries are kept for the sake of uniqueness, so a plain index gets none here. They are
    // filled before the index is stored, and a duplicate in the rows refuses the statement.
    if (ix.unique) {
        const std::vector<int> positions = keyPositions(ix, t);
        for (const Row &r : t.rows)
            if (auto k = indexKey(ix, positions, r))
                if (!ix.entries.insert(std::move(*k)))
                    throw ora::duplicateKeysForUniqueIndex();
    }
    m_db.indexes.emplace(ix.name, std::move(ix));
    m_db.changed = true;
}

void Executor::run(DropIndexStmt &s)
{
    const auto it = m_db.indexes.find(s.name);
    if (it == m_db.indexes.end())
        throw ora::indexNotFound();
    // An index that serves a key goes by dropping the constraint, not by itself.
    if (!it->second.constraint.isEmpty())
        throw ora::indexEnforcesKey();
    m_db.indexes.erase(it);
    m_db.changed = true;
}

void Executor::run(CreateSequenceStmt &s)
{
    if (nameUsedByTableOrSequence(s.name))
        throw ora::nameInUse();
    Sequence q;
    q.name = s.name;
    q.increment = s.increment;
    q.minValue = s.minValue;
    q.maxValue = s.maxValue;
    q.cycle = s.cycle;
    q.order = s.order;
    q.cache = s.cache;
    // The step must be smaller than the distance between the two ends. From 1 to 10 that is 9, so
    // a step of 8 passes and 9 is refused. The lowest 64-bit number is tested separately, as its
    // absolute value does not fit in 64 bits.
    const std::int64_t low = q.lowest(), high = q.highest();
    if (low >= high)
        throw ora::minValueNotBelowMaxValue();
    // Within 64 bits: an unbounded end is far enough anyway.
    if (std::int64_t range = 0; !qSubOverflow(high, low, &range) &&
                                (s.increment == std::numeric_limits<std::int64_t>::min() || std::abs(s.increment) >= range))
        throw ora::incrementNotBelowRange();
    // Without START WITH, a rising sequence begins at its lowest value and a falling one at its
    // highest.
    q.next = s.start.value_or(s.increment > 0 ? low : high);
    // A dump writes a used-up sequence one step past its end, which no
    // client may ask for.
    const bool usedUp = m_mode == Mode::Load && !q.cycle && q.pastEnd(q.next) &&
                        q.next - q.increment == (s.increment > 0 ? high : low);
    // For a sequence up to 10 in steps of 1, a loaded start of 11 is accepted because 11 - 1 is
    // the end itself; 12 is not. A client gets the error for both.
    if (q.next < low && !usedUp)
        throw ora::startBelowMinValue();
    if (q.next > high && !usedUp)
        throw ora::startAboveMaxValue();
    // A cache of 0 passes and means none; 1 and negative numbers are refused.
    if (q.cache == 1 || q.cache < 0)
        throw ora::cacheTooSmall();
    if (q.cycle && q.cache > 0) {
        // At most CEIL((MAXVALUE - MINVALUE) / ABS(INCREMENT)); beyond 64
        // bits that is more than any cache.
        std::int64_t range = 0;
        // The division is rounded up by hand. From 1 to 10 in steps of 4 the range is 9, 9 / 4 is
        // 2 with a remainder, and the limit is 3, as many as the values 1, 5 and 9 of one round. A
        // cache of 3 passes and 4 does not.
        const std::int64_t step = std::abs(q.increment);
        if (!qSubOverflow(high, low, &range) && q.cache > range / step + (range % step ? 1 : 0))
            throw ora::cacheNotBelowCycle();
    }
    q.lastNumber = q.next;
    m_db.sequences.emplace(q.name, q);
    m_db.changed = true;
}

void Executor::run(DropSequenceStmt &s)
{
    if (!m_db.sequences.erase(s.name))
        throw ora::sequenceNotFound();
    m_db.changed = true;
}

void Executor::run(CreateTriggerStmt &s)
{
    if (!m_db.findTable(s.table))
        throw ora::tableNotFound();
    if (m_db.triggers.count(s.name) && !s.orReplace)
        throw ora::triggerExists(s.name);
    // Stores a copy of the statement as the trigger's definition, replacing one of the same name
    // after OR REPLACE. Only the table is looked up here; whether the trigger is valid is asked
    // each time it fires.
    m_db.triggers[s.name] = Trigger{s};
    m_db.changed = true;
}

void Executor::run(DropTriggerStmt &s)
{
    if (!m_db.triggers.erase(s.name))
        throw ora::triggerNotFound(s.name);
    m_db.changed = true;
}

void Executor::run(CreateDatabaseStmt &s)
{
    if (m_mode == Mode::Client)
        throw ora::insufficientPrivileges();
    // An empty user means no schema has been created yet, so the character sets are settled before
    // there is an owner or any table.
    if (!m_db.user.isEmpty())
        throw DbError(QStringLiteral("CREATE DATABASE must come before every other statement"));
    // Looks a name up with the finder it is given. An empty name returns null, which leaves the
    // present set in force, while an unknown one is refused with a list of those available.
    const auto set = [](const QString &name, const CharacterSet *(*find)(QStringView), const QString &known,
                        const char *kind) -> const CharacterSet * {
        if (name.isEmpty())
            return nullptr;
        if (const CharacterSet *c = find(name))
            return c;
        throw DbError(QStringLiteral("The stand-in has no %1 character set %2; it has %3").arg(QLatin1String(kind), name, known));
    };
    if (const CharacterSet *c = set(s.characterSet, &CharacterSet::databaseSet, CharacterSet::databaseSetNames(), "database"))
        m_db.characterSet = c;
    if (const CharacterSet *c = set(s.nationalSet, &CharacterSet::nationalSet, CharacterSet::nationalSetNames(), "national"))
        m_db.nationalSet = c;
    m_db.changed = true;
}

void Executor::run(CreateUserStmt &s)
{
    if (m_mode == Mode::Client)
        throw ora::insufficientPrivileges();
    // Tested before the schema is chosen, so a repeated name adds no empty entry to otherSchemas.
    if (m_db.schema(s.user))
        throw ora::userConflicts(s.user);
    // The first user owns the database; each later one is another schema,
    // of the database's character sets.
    Database &schema = m_db.user.isEmpty() ? m_db : m_db.otherSchemas.emplace_back();
    // When the first user is created, schema is m_db itself and these two lines change nothing;
    // they matter for later users.
    schema.characterSet = m_db.characterSet;
    schema.nationalSet = m_db.nationalSet;
    schema.user = s.user;
    schema.password = s.password;
    m_db.changed = true;
}

void Executor::run(AlterSessionStmt &s)
{
    if (s.parameter == AlterSessionStmt::DateFormat) {
        (void)DateFormat(s.value);  // ORA-01821 for a model it cannot read
        m_db.dateFormat = s.value;  // this session only, never stored
        return;
    }
    // The zone is checked in both modes before it is stored. While loading, it becomes the
    // database's own zone and marks the database as changed; for a client it sets the session's
    // zone and leaves that mark alone.
    const QString zone = normaliseTimeZone(s.value);
    if (m_mode == Mode::Load) {
        m_db.timeZone = zone;
        m_db.changed = true;
    } else {
        m_db.sessionTimeZone = zone;  // this session only, as in Oracle
    }
}

} // namespace dbu::emulator
