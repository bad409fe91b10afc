#pragma once

#include "emulator/sql/Ast.h"
#include "emulator/values/CharacterSet.h"
#include "emulator/values/ColumnType.h"
#include "emulator/values/DateFormat.h"
#include "emulator/catalog/KeySet.h"
#include "emulator/catalog/RowStore.h"
#include "emulator/values/Value.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbu::emulator {

struct Column {
    QString name;
    ColumnType type;
    bool declaredNotNull = false;
    QString defaultText;                  // empty: no default
    std::shared_ptr<const Expr> defaultExpr;
};

struct Constraint {
    enum Kind { PrimaryKey, ForeignKey, Unique, Check };
    QString name;
    Kind kind = PrimaryKey;
    QStringList columns;
    QString refTable;      // foreign keys
    QStringList refColumns;
    QString deleteRule = QStringLiteral("NO ACTION");  // foreign keys: NO ACTION, CASCADE, SET NULL
    QString condition;     // checks, as written
    std::shared_ptr<Expr> check;  // checks; bound to the table's columns before each use
};

struct IndexKey {
    QString column;  // empty: the constant
    Value constant;
    QString text;    // as written
};

// A unique index keeps the set of its keys. A primary or unique key is
// enforced by one index (`constraint` names the key): one of its own name
// that came with it, or an index that existed before whose leading columns
// are the key's; such an index keeps the set of the key's columns instead,
// even when it is not unique, and outlives the key.
struct Index {
    QString name;
    QString table;
    bool unique = false;
    std::vector<IndexKey> keys;
    QString constraint;
    bool madeForKey = false;  // created by its key, and dropped with it
    KeySet entries;

    bool checksUniqueness() const { return unique || !constraint.isEmpty(); }
    // The name a duplicate is reported under: the key's, else the index's.
    const QString &uniquenessName() const { return constraint.isEmpty() ? name : constraint; }
};

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<Constraint> constraints;
    RowStore rows;  // in insertion order
    StorageSpec storage;

    int columnIndex(const QString &column) const;
    const Constraint *primaryKey() const;
    const Constraint *constraint(const QString &constraintName) const;
    bool nullable(int column) const;  // declared NOT NULL or in the primary key: false
};

// A sequence keeps its exact position when a database is closed, as Oracle
// keeps its cache at a normal shutdown; the cache shows only in LAST_NUMBER.
// Its numbers are integers over Oracle's whole range (28 digits), kept as
// decimals, so no end of a machine integer is ever reached.
struct Sequence {
    QString name;
    Decimal next = Decimal::fromInt(1);  // the number NEXTVAL gives next, before any wrap
    Decimal increment = Decimal::fromInt(1);
    // None: Oracle's default, 1 and 10^28 - 1 for an ascending one,
    // -(10^27 - 1) and -1 for a descending one.
    std::optional<Decimal> minValue;
    std::optional<Decimal> maxValue;
    bool cycle = false;
    bool order = false;
    Decimal cache = Decimal::fromInt(defaultSequenceCache);  // 0: NOCACHE
    Decimal lastNumber = Decimal::fromInt(1);  // LAST_NUMBER: the first number beyond the cache, as written to disk
    Decimal cachedLeft;                        // numbers of the cache not yet given; never stored
    std::optional<Decimal> current;            // CURRVAL of this session, never stored

    bool ascending() const { return !increment.isNegative(); }
    Decimal lowest() const;
    Decimal highest() const;
    // The end it runs to: the highest, or the lowest for a descending one.
    Decimal end() const { return ascending() ? highest() : lowest(); }
    // The number past the end an exhausted NOCYCLE sequence stands at.
    bool pastEnd(const Decimal &value) const;
    // How many numbers it gives from `from` to its end, `from` included.
    Decimal numbersLeft(const Decimal &from) const;
    // Where it starts again: its lowest, or its highest for a descending one.
    Decimal restartValue() const { return ascending() ? lowest() : highest(); }
};

// Oracle's defaults for a sequence's bounds: 28 nines, and 27 below zero.
const Decimal &sequenceCeiling();
const Decimal &sequenceFloor();
// Whole steps of `step` in a span of zero or more: floor(span / |step|).
Decimal wholeSteps(const Decimal &span, const Decimal &step);

struct Trigger {
    CreateTriggerStmt definition;
};

// What a statement took from the clock and the sequences, which a replay of
// the redo log could not compute again: recorded while a client's statement
// runs, given back when it is replayed. SYSDATE is read once per statement,
// as in Oracle.
struct Draws {
    enum class Mode { Off, Record, Replay };
    Mode mode = Mode::Off;
    std::optional<std::int64_t> date;
    std::vector<Decimal> numbers;
    std::size_t replayed = 0;

    void start(Mode m) { *this = Draws{m, {}, {}, 0}; }
};

// One schema: the dump's user, its session time zone and its objects, and
// the other users' schemas of the same database. The maps are ordered by
// name, which is the order of the dump.
struct Database {
    // Given by the dump's CREATE DATABASE, the same for every schema.
    const CharacterSet *characterSet = &CharacterSet::al32utf8();
    const CharacterSet *nationalSet = &CharacterSet::al16utf16();
    QString user;
    QString password;
    QString timeZone = QStringLiteral("+00:00");
    std::optional<QString> sessionTimeZone;  // ALTER SESSION from a client: not stored
    QString dateFormat = QLatin1String(defaultDateFormat);  // NLS_DATE_FORMAT of the session: not stored
    // NLS_LENGTH_SEMANTICS of the session, for a VARCHAR2 or CHAR declared
    // without BYTE or CHAR: not stored (a column keeps what it was given).
    bool charSemantics = false;
    std::map<QString, Table> tables;
    std::map<QString, Index> indexes;
    std::map<QString, Sequence> sequences;
    std::map<QString, Trigger> triggers;
    std::vector<Database> otherSchemas;  // in the order of their CREATE USER
    int systemNames = 0;  // the last SYS_C number handed out
    bool changed = false; // set by every change of stored state
    Draws draws;

    // Ends what a session holds for itself (ALTER SESSION settings, CURRVAL):
    // the one place that lists it.
    void endSession();

    // The statement's SYSDATE, and the next number of a sequence whose next
    // value is `next`: computed, or on replay the recorded ones.
    std::int64_t statementDate();
    Decimal drawNumber(const Decimal &next);

    Table *findTable(const QString &name);
    const Table *findTable(const QString &name) const;
    QString currentTimeZone() const { return sessionTimeZone.value_or(timeZone); }
    // The schema a statement names: this one for none or its own user, else
    // another user's; null when there is no such user.
    Database *schema(const QString &owner);
    const Database *schema(const QString &owner) const;
    QString newSystemName();
};

// A trigger runs only when its body is the supported form and its table
// column and sequence exist; otherwise every insert fails (ORA-04098).
bool triggerValid(const Database &db, const Trigger &trigger);

// Positions of an index's key columns in its table (-1 for a constant).
std::vector<int> keyPositions(const Index &index, const Table &table);
// Positions of the columns whose values an index keeps unique: the key's
// columns for an index that enforces a key, else its own.
std::vector<int> uniquePositions(const Index &index, const Table &table);
// The index that enforces the named primary or unique key; null for none.
const Index *enforcingIndex(const Database &db, const QString &constraint);
// Rebuilds the set an index keeps from the rows of its table.
void rebuildEntries(Index &index, const Table &table);
// The key of a row in an index; nullopt when every key value is NULL.
std::optional<std::string> indexKey(const Index &index, const std::vector<int> &positions, const Row &row);
// The key of the given row columns, in order; nullopt when any is NULL.
std::optional<std::string> columnsKey(const std::vector<int> &positions, const Row &row);
// Positions of named columns; -1 for a missing one.
std::vector<int> columnPositions(const Table &table, const QStringList &columns);

// The set a column's text is kept in, and its length as the column counts
// it: characters, or bytes in that set.
const CharacterSet &characterSetOf(const ColumnType &type, const Database &db);
qsizetype textLength(const QString &text, const ColumnType &type, const Database &db);
// The longest a text type may be declared in this database; the bytes a
// column takes at most (DATA_LENGTH).
int longestDeclared(const ColumnType &type, const Database &db);
int dataLength(const ColumnType &type, const Database &db);

// Converts a value for storage in a column, with Oracle's conversions and
// errors (ORA-01722, ORA-12899, ORA-01438, ORA-00932, ORA-01861, ORA-01465).
Value storeAs(const Value &value, const Column &column, const Database &db, const QString &table);
// Oracle's implicit conversions: text to number; text to date and date to
// text by the session's NLS_DATE_FORMAT; numbers to text as '.5'.
Value toNumber(const Value &value);
Value toDate(const Value &value, const Database &db);
QString sqlText(const Value &value, const Database &db);

} // namespace dbu::emulator
