#pragma once

#include "emulator/sql/Ast.h"
#include "emulator/catalog/Catalog.h"
#include "emulator/catalog/Dictionary.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace dbu::emulator {

struct Scope;

struct EvalContext;

// The open result of a query. A plain select reads the stored rows in place
// and computes only the row it stands on; aggregates and ORDER BY produce
// their rows when opened.
class Cursor {
public:
    // Opens `select`; binds its names and throws ORA-00942 / ORA-00904 etc.
    Cursor(Database &db, std::shared_ptr<SelectStmt> select);

    const QStringList &columnNames() const { return m_names; }
    int columnIndex(const QString &name) const;  // without regard to case; -1 when absent
    bool atEnd() const { return m_pos >= sourceSize(); }
    void next();
    const Value &value(int column) const { return m_current[static_cast<std::size_t>(column)]; }
    const Row &row() const { return m_current; }
    std::int64_t rowCount();

private:
    std::size_t sourceSize() const { return m_store ? m_store->size() : m_rows->size(); }
    // Row i of the source: a table's decoded into m_decoded (valid until the
    // next call), else the row held.
    const Row &sourceRow(std::size_t i);
    bool matches(std::size_t index);
    void seek(std::size_t from);
    Row project(const Row &source, std::int64_t rownum = 0);
    // The construction's steps: the table or view that gives the rows (its
    // columns), the select list bound (whether it aggregates), the other
    // clauses bound, and the rows made at once where the query needs them all.
    const std::vector<Column> &openSource();
    bool bindItems(const Scope &scope, const std::vector<Column> &columns);
    void bindClauses(const Scope &scope, const std::vector<Column> &columns, bool aggregate);
    void produceRows(bool aggregate);
    void materialiseGroups(bool oneGroup);
    void materialiseOrdered();
    Row orderKeys(const Row &projected, EvalContext &ctx);
    void keepOrdered(std::vector<std::pair<Row, Row>> &rows);
    static bool containsRowNum(const Expr &e);

    Database &m_db;
    std::shared_ptr<SelectStmt> m_select;
    std::optional<View> m_view;            // a dictionary view's rows
    const RowStore *m_store = nullptr;     // a table's rows
    const std::vector<Row> *m_rows = nullptr;  // otherwise
    Row m_decoded;
    std::size_t m_decodedIndex = static_cast<std::size_t>(-1);
    std::vector<Row> m_owned;              // aggregated or ordered rows, already projected
    bool m_projected = false;              // m_rows holds result rows
    std::vector<const Expr *> m_items;     // null: a source column
    std::vector<int> m_direct;             // source position of plain columns, else -1
    QStringList m_names;
    std::size_t m_pos = 0;
    Row m_current;
    std::optional<std::int64_t> m_count;
};

} // namespace dbu::emulator
