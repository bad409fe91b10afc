#pragma once

#include "emulator/sql/Ast.h"
#include "emulator/catalog/Catalog.h"

#include <map>
#include <optional>

namespace dbu::emulator {

// What names an expression may use.
struct Scope {
    const std::vector<Column> *columns = nullptr;  // null: no columns (VALUES, DEFAULT)
    QString table;
    QString alias;
    bool aggregatesAllowed = false;
};

// Binds column references to row positions; throws ORA-00904 for an unknown
// column, ORA-00984 for a column where none is allowed, ORA-00934 for an
// aggregate outside a select list.
void bind(Expr &expr, const Scope &scope);

struct EvalContext {
    Database &db;
    const Row *row = nullptr;
    // The sequence numbers this row has drawn: one per sequence and row.
    std::vector<std::pair<QString, Value>> drawn = {};
    // A group's aggregate values, where a query groups rows.
    const std::map<const Expr *, Value> *aggregates = nullptr;
    std::int64_t rownum = 0;  // ROWNUM of the row being tested
};

Value evaluate(const Expr &expr, EvalContext &ctx);
// Oracle compares a number with a text as numbers and a date with a text as dates.
int compareForCondition(const Value &a, const Value &b, const Database &db);
// A condition: true, false or unknown (nullopt), as SQL's three-valued logic.
std::optional<bool> test(const Expr &expr, EvalContext &ctx);

// A LONG column may stand only as a select item of its own or under IS
// [NOT] NULL: in a function ORA-00932, in a condition or ORDER BY ORA-00997.
// `selectItem`: the expression is a whole select item.
void checkLongUse(const Expr &expr, const std::vector<Column> &columns, bool selectItem);

// Whether test() models every function and condition `condition` calls.
// A check read from a live schema was accepted there, so a name the
// evaluator does not know is a built-in it does not model (TRANSLATE, ...),
// and a written REGEXP_ pattern it cannot read is one it does not model
// either: such a check is kept as written but not enforced, rather than
// refusing every row.
bool modelsCondition(const Expr &condition);
// Whether a check of this condition is kept but not enforced: it parses, and
// calls what the evaluator does not model. One that does not parse is refused.
bool checkKeptUnenforced(const QString &condition);

bool containsAggregate(const Expr &expr);
bool containsColumn(const Expr &expr);

// The first value of a scalar subquery (NULL without a row); implemented by
// the executor.
Value scalarSubquery(const std::shared_ptr<SelectStmt> &select, Database &db);
// The values of a one-column subquery (any number of columns when `anyColumns`, for EXISTS).
std::vector<Value> subqueryColumn(const std::shared_ptr<SelectStmt> &select, Database &db, bool anyColumns);

// The next value of a sequence, advancing it.
Value nextValue(Database &db, const QString &sequence);

} // namespace dbu::emulator
