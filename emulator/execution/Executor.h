#pragma once

#include "emulator/sql/Ast.h"
#include "emulator/catalog/Catalog.h"
#include "emulator/execution/Cursor.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace dbu::emulator {

// Runs parsed statements against a database, enforcing Oracle's rules with
// Oracle's errors. A failing statement leaves the stored state as it was
// (only a sequence number drawn by a trigger stays drawn, as in Oracle).
class Executor {
public:
    // Load mode runs a dump: it may create the user and set the stored
    // session time zone, which a client may not.
    enum class Mode { Client, Load };

    Executor(Database &db, Mode mode) : m_db(db), m_mode(mode) {}

    // Runs a statement that returns no rows; a query runs and its rows are
    // dropped. Returns the rows an INSERT, UPDATE or DELETE touched, else 0.
    std::int64_t execute(Statement &statement);
    // Opens a query; anything but SELECT fails.
    std::unique_ptr<Cursor> open(Statement &statement);
    // INSERT of ready values, as the dump reader has them.
    void insertValues(const QString &table, const QStringList &columns, std::vector<Value> values);

private:
    // A foreign key that refers to a table, and the table that holds it.
    struct Reference {
        Table &child;
        Constraint &key;
    };

    // DML (ExecuteDml.cpp)
    std::int64_t run(InsertStmt &s);
    std::int64_t run(UpdateStmt &s);
    std::int64_t run(DeleteStmt &s);
    std::vector<int> insertTargets(const Table &t, const QStringList &columns) const;
    void insertRow(Table &t, const std::vector<int> &targets, std::vector<Value> values);
    void storeAssigned(Table &t, const std::vector<int> &targets, const std::vector<std::size_t> &matched,
                       std::deque<Value> &assigned);
    void storeCheckedRows(Table &t, const std::vector<int> &targets, const std::vector<std::size_t> &matched,
                          std::deque<Value> &assigned);
    void fireTriggers(const Table &t, Row &row);
    void removeRows(Table &t, const std::vector<std::size_t> &rows);
    void markDeleted(Table &t, const std::vector<std::size_t> &rows);
    bool markedDeleted(const Table &t, std::size_t row) const;

    // Tables and their columns (ExecuteDdl.cpp)
    void run(CreateTableStmt &s);
    void run(AlterTableStmt &s);
    void run(DropTableStmt &s);
    void addColumns(Table &t, std::vector<ColumnSpec> &specs);
    void dropColumns(Table &t, const QStringList &names);
    void modifyColumns(Table &t, std::vector<ColumnSpec> &specs);
    void renameColumn(Table &t, const QString &from, const QString &to);
    void renameTable(Table &t, const QString &to);
    Column makeColumn(ColumnSpec &spec);
    // A column's type as declared, checked against the character sets' limits.
    ColumnType declaredType(const ColumnSpec &spec) const;
    void setDefault(Column &c, ColumnSpec &spec);
    void checkSequencesExist(const Expr &e) const;

    // Adding and dropping keys, checks and foreign keys (ExecuteConstraints.cpp)
    void addConstraint(Table &t, const ConstraintSpec &spec, std::vector<Index> &newIndexes);
    void addCheck(Table &t, Constraint c, const ConstraintSpec &spec);
    void addKey(Table &t, Constraint c, std::vector<Index> &newIndexes);
    void addForeignKey(Table &t, Constraint c, const ConstraintSpec &spec);
    void dropConstraint(Table &t, const QString &name);
    Index *usableIndex(const Table &t, const QStringList &columns);
    void releaseKeyIndex(const Table &t, const QString &constraint);

    // Indexes, sequences, triggers (ExecuteObjects.cpp)
    void run(CreateIndexStmt &s);
    void run(DropIndexStmt &s);
    void run(CreateSequenceStmt &s);
    void run(AlterSequenceStmt &s);
    void run(DropSequenceStmt &s);
    void run(CreateTriggerStmt &s);
    void run(DropTriggerStmt &s);

    // The database, its users and the session (ExecuteSession.cpp)
    void run(CreateDatabaseStmt &s);
    void run(CreateUserStmt &s);
    void run(AlterSessionStmt &s);

    // What every change of rows must keep (Constraints.cpp)
    void checkNewKeys(Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> &newRows);
    void replaceIndexKeys(const Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> &newRows);
    // Whether a key, unique index or foreign key of t reads any of `columns`.
    bool keysRead(const Table &t, const std::vector<int> &columns) const;
    // Rows: a std::vector<Row> of new rows, or a table's RowStore.
    template <class Rows>
    void checkParentsExist(const Table &t, const Rows &rows, const Constraint *only = nullptr);
    void checkNoChildren(const Table &t, const std::vector<std::size_t> &rows, const std::vector<Row> *newRows);
    template <class Rows>
    void checkConditions(const Table &t, const Rows &rows, const Constraint *only = nullptr);
    void applyDeleteRules(const Table &t, const std::vector<std::size_t> &rows);
    void setNullReferences(Table &child, const std::vector<std::size_t> &referring, const std::vector<int> &positions);

    // Shared by all (Executor.cpp)
    Table &tableForChange(const QString &name);
    // The table a key of t refers to: t itself by its own name, as t may be
    // a new table or a trial copy not yet in the schema; null for none.
    const Table *referencedTable(const Table &t, const QString &name) const;
    // Every foreign key of the schema that refers to `table`, t's own
    // included, in the order of the tables' names and their constraints.
    std::vector<Reference> referringKeys(const QString &table);
    static bool refersTo(const Constraint &c, const QString &table);
    // The positions of the named columns, each named once.
    static std::vector<int> distinctColumnPositions(const Table &t, const QStringList &names);
    const QString &owner() const { return m_db.user; }
    bool nameUsedByTableOrSequence(const QString &name) const;
    bool constraintNameUsed(const QString &name) const;

    Database &m_db;
    Mode m_mode;
    // The rows a DELETE and its cascades remove, by table, until all are
    // known: they stay in place meanwhile, so row numbers hold, and they are
    // no one's parent or child.
    std::map<Table *, std::vector<bool>, std::less<>> m_deleting;
};

// Normalises a session time zone: '+3:00' gives '+03:00'; a region name is
// kept. Throws ORA-01874 / ORA-01875 / ORA-01882.
QString normaliseTimeZone(const QString &zone);

} // namespace dbu::emulator
