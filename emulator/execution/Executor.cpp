// Runs one parsed statement against the database: it hands each statement
// family to its own file and takes a failed statement's changes back, so that
// a failure leaves the database as it was.

#include "emulator/execution/Executor.h"

#include "emulator/catalog/Dictionary.h"
#include "emulator/execution/Evaluator.h"
#include "emulator/OracleErrors.h"

#include <algorithm>

// The statements' entry and the lookups every family of statements shares.
// The families run in the Execute*.cpp files; Constraints.cpp holds what
// every change of rows must keep.
namespace dbu::emulator {

namespace {

// Joins the call operators of several lambdas into one visitor. Overload resolution then prefers a
// lambda that names the statement's type to the generic one.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

std::int64_t Executor::execute(Statement &statement)
{
    // A change in another user's schema runs there. A client may read other
    // schemas but change only its own, as without system privileges.
    const QString owner = std::visit([](const auto &s) { return statementOwner(s); }, statement);
    // A SELECT stays here whatever its owner.
    if (!owner.isEmpty() && owner != m_db.user && !std::holds_alternative<SelectStmt>(statement)) {
        Database *other = m_db.schema(owner);
        // A CREATE that names a missing user reports the user, the rest a missing table. This
        // comes before the mode check, so a client too gets the not-found error for an unknown
        // schema.
        if (!other)
            throw std::holds_alternative<CreateTableStmt>(statement) ||
                          std::holds_alternative<CreateSequenceStmt>(statement) ||
                          std::holds_alternative<CreateIndexStmt>(statement)
                      ? ora::userNotFound(owner)
                      : ora::tableNotFound();
        if (m_mode == Mode::Client)
            throw ora::insufficientPrivileges();
        // The nested executor takes the statement as one of its own. The requires test passes over
        // statement types that have no owner member.
        std::visit([](auto &s) {
            if constexpr (requires { s.owner; })
                s.owner.clear();
        }, statement);
        // Reset so that the flag tells of this statement alone; it is then merged into
        // m_db.changed, which an earlier change may already have set.
        other->changed = false;
        const std::int64_t rows = Executor(*other, m_mode).execute(statement);
        m_db.changed = m_db.changed || other->changed;
        return rows;
    }
    return std::visit(Overloaded{[&](SelectStmt &s) -> std::int64_t {
                                     // Moved out, so the caller's statement is spent afterwards.
                                     // Building the cursor is enough to bring out the query's
                                     // errors.
                                     auto shared = std::make_shared<SelectStmt>(std::move(s));
                                     Cursor cursor(m_db, shared);
                                     return 0;
                                 },
                                 [&](NoOpStmt &) -> std::int64_t { return 0; },
                                 [&](InsertStmt &s) { return run(s); }, [&](UpdateStmt &s) { return run(s); },
                                 [&](DeleteStmt &s) { return run(s); },
                                 [&](auto &s) -> std::int64_t {
                                     // The remaining run overloads return void and count no rows.
                                     run(s);
                                     return 0;
                                 }},
                      statement);
}

std::unique_ptr<Cursor> Executor::open(Statement &statement)
{
    auto *select = std::get_if<SelectStmt>(&statement);
    if (!select)
        throw DbError(QStringLiteral("The statement returns no result set; it is not a query"));
    return std::make_unique<Cursor>(m_db, std::make_shared<SelectStmt>(std::move(*select)));
}

// No row gives a default Value, one row its value, two or more an error. The column count is
// tested first, so a query of two columns fails even when it finds nothing.
Value scalarSubquery(const std::shared_ptr<SelectStmt> &select, Database &db)
{
    Cursor cursor(db, select);
    if (cursor.columnNames().size() != 1)
        throw ora::tooManyValues();
    if (cursor.atEnd())
        return Value();
    // Kept before next() leaves the first row, as the step is needed to see whether a second
    // follows.
    const Value v = cursor.value(0);
    cursor.next();
    if (!cursor.atEnd())
        throw ora::singleRowSubqueryMoreRows();
    return v;
}

// One entry a row, in the cursor's order, with duplicates kept. When anyColumns is set, a query of
// several columns passes and its first column gives the values.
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

// --- shared lookups -------------------------------------------------------

Table &Executor::tableForChange(const QString &name)
{
    // The schema's own tables are looked up first, so a dictionary view's name is refused only
    // when no table bears it.
    if (Table *t = m_db.findTable(name))
        return *t;
    if (isDictionaryView(name))
        throw ora::insufficientPrivileges();
    throw ora::tableNotFound();
}

bool Executor::nameUsedByTableOrSequence(const QString &name) const
{
    // Tables and sequences share one set of names; an index of the same name does not count here.
    return m_db.tables.count(name) > 0 || m_db.sequences.count(name) > 0;
}

bool Executor::constraintNameUsed(const QString &name) const
{
    // Constraints are kept by table, so finding a name means asking every table of the schema.
    for (const auto &[n, t] : m_db.tables)
        if (t.constraint(name))
            return true;
    return false;
}

const Table *Executor::referencedTable(const Table &t, const QString &name) const
{
    // The own name is compared first: for a trial copy, findTable could give the stored table
    // instead of t.
    return name == t.name ? &t : m_db.findTable(name);
}

bool Executor::refersTo(const Constraint &c, const QString &table)
{
    return c.kind == Constraint::ForeignKey && c.refTable == table;
}

// A child with two foreign keys to the table is listed twice. The entries refer into the stored
// tables, so they must not be used after such a table or constraint is removed.
std::vector<Executor::Reference> Executor::referringKeys(const QString &table)
{
    std::vector<Reference> found;
    for (auto &[name, child] : m_db.tables)
        for (Constraint &fk : child.constraints)
            if (refersTo(fk, table))
                found.push_back({child, fk});
    return found;
}

// Positions follow the order of the names, not of the table: (C, A) gives C's position, then A's.
// (A, A) throws, and an empty list gives an empty result.
std::vector<int> Executor::distinctColumnPositions(const Table &t, const QStringList &names)
{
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

} // namespace dbu::emulator
