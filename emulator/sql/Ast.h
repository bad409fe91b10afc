#pragma once

#include "emulator/values/ColumnType.h"
#include "emulator/values/Value.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace dbu::emulator {

struct SelectStmt;
struct BuiltinFunction;

// An expression as parsed; column references are bound to row positions by
// the executor before evaluation.
struct Expr {
    enum Kind {
        Literal,       // value
        Column,        // name (qualifier optional)
        Sysdate,
        CurrentUser,   // USER
        SessionTimeZone,
        NextVal,       // name = sequence
        CurrVal,
        Negate,        // args[0]
        Binary,        // args[0] ops[0] args[1] ops[1] ...: operators of one priority, grouped from the left
        Compare,       // op: Equal .. GreaterOrEqual
        And,           // every one of args (a flat list)
        Or,            // any one of args (a flat list)
        Not,
        IsNull,        // negated: IS NOT NULL
        InList,        // args[0] IN (args[1..]) or IN (subquery); negated: NOT IN
        Like,          // args[0] LIKE args[1] [ESCAPE args[2]]; negated: NOT LIKE
        Between,       // args[0] BETWEEN args[1] AND args[2]; negated: NOT BETWEEN
        Exists,        // EXISTS (subquery)
        Default,       // DEFAULT in the VALUES of an INSERT
        RowNum,        // ROWNUM
        Case,          // CASE [operand] WHEN .. THEN .. [ELSE ..] END: args in that order; hasOperand: the operand first
        Function,      // name(args); function: the built-in, null for one the stand-in does not model
        CountStar,
        Aggregate,     // name(args[0]): COUNT, MAX, MIN, SUM
        Subquery       // (SELECT ...)
    };
    enum class Op : std::uint8_t {
        None,
        Add, Subtract, Multiply, Divide, Concatenate,
        Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual
    };
    Kind kind = Literal;
    Op op = Op::None;
    std::vector<Op> ops;  // Binary: the operator before each operand after the first
    Value value;
    QString name;
    QString qualifier;
    // Function: the built-in the name stands for, null for one the stand-in
    // does not model. The parser reads only the name; the execution room
    // looks the built-in up when it first needs it (builtinOf).
    mutable const BuiltinFunction *function = nullptr;
    mutable bool functionLookedUp = false;
    bool negated = false;     // IS NOT NULL, NOT IN, NOT LIKE, NOT BETWEEN
    bool hasOperand = false;  // CASE operand WHEN value ...: the WHENs compare values
    std::vector<std::unique_ptr<Expr>> args;
    std::shared_ptr<SelectStmt> subquery;
    QString sourceText;   // the text as written, upper-cased: result column names
    int boundColumn = -1; // set by binding
    // A column's type once bound; a literal's (CHAR for a text, NCHAR for N'').
    std::optional<ColumnType::Base> declaredType;
};
using ExprPtr = std::unique_ptr<Expr>;

struct SelectItem {
    bool star = false;
    QString starQualifier;  // T.*
    ExprPtr expr;
    QString alias;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct SelectStmt {
    QString owner;  // the schema named before the object, if any
    std::vector<SelectItem> items;
    QString from;       // table or view; "DUAL"
    QString fromAlias;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    bool distinct = false;
    std::vector<OrderItem> orderBy;
};

struct InsertStmt {
    QString owner;  // the schema named before the object, if any
    QString table;
    QStringList columns;  // empty: every column in order
    std::vector<ExprPtr> values;
};

struct UpdateStmt {
    QString owner;  // the schema named before the object, if any
    QString table;
    std::vector<std::pair<QString, ExprPtr>> assignments;
    ExprPtr where;
};

struct DeleteStmt {
    QString owner;  // the schema named before the object, if any
    QString table;
    ExprPtr where;
};

struct ConstraintSpec {
    enum Kind { PrimaryKey, ForeignKey, Unique, Check } kind = PrimaryKey;
    QString name;  // empty: a system name is chosen
    QStringList columns;
    QString refTable;
    QString refOwner;
    QStringList refColumns;
    QString deleteRule;  // foreign keys: CASCADE or SET NULL; empty: NO ACTION
    QString condition;   // checks: the condition as written
    std::shared_ptr<Expr> check;
};

struct ColumnSpec {
    QString name;
    std::optional<ColumnType> type;  // absent only in MODIFY without a type
    bool lengthSemanticsGiven = false;  // BYTE or CHAR written after its length
    ExprPtr defaultExpr;
    QString defaultText;              // as written, for the dictionary and the dump
    std::optional<bool> notNull;      // NOT NULL / NULL when given
    bool inlinePrimaryKey = false;
    QString inlineConstraintName;
    std::vector<ConstraintSpec> inlineConstraints;  // UNIQUE, REFERENCES, CHECK on this column
};

// MAXEXTENTS UNLIMITED, as the dictionary reports it.
constexpr std::int64_t unlimitedExtents = 2147483645;

struct StorageSpec {
    std::optional<QString> tablespace;
    std::optional<std::int64_t> initial, next, minExtents, maxExtents, pctIncrease;
    std::optional<bool> logging;
};

struct CreateTableStmt {
    QString owner;  // the schema named before the object, if any
    QString name;
    std::vector<ColumnSpec> columns;
    std::vector<ConstraintSpec> constraints;
    StorageSpec storage;
};

struct AlterTableStmt {
    QString owner;  // the schema named before the object, if any
    enum Action { AddColumns, DropColumns, ModifyColumns, AddConstraint, DropConstraint, DropPrimaryKey, RenameColumn,
                  RenameTable };
    QString table;
    Action action = AddColumns;
    std::vector<ColumnSpec> columns;  // add / modify
    QStringList names;                // drop columns; drop constraint; rename: old and new name
    ConstraintSpec constraint;
};

struct DropTableStmt {
    QString owner;  // the schema named before the object, if any
    QString name;
    bool cascadeConstraints = false;
};

struct IndexKeySpec {
    QString column;   // empty: a constant
    Value constant;
    QString text;     // as written
};

struct CreateIndexStmt {
    QString owner;  // the schema named before the object, if any
    QString name;
    QString table;
    bool unique = false;
    std::vector<IndexKeySpec> keys;
    std::optional<QString> tablespace;
};

struct DropIndexStmt {
    QString name;
    QString owner;
};

// Oracle's default cache of a sequence.
inline constexpr std::int64_t defaultSequenceCache = 20;

// The clauses of CREATE and ALTER SEQUENCE as written; absent when not
// given. The numbers are kept as written: whether each is an integer of the
// allowed size, and how they fit one another, is the executor's to check,
// which knows whether a dump or a client speaks.
struct SequenceClauses {
    std::optional<Decimal> start;
    bool restart = false;  // ALTER: RESTART [START WITH n]
    std::optional<Decimal> increment;
    std::optional<std::optional<Decimal>> minValue;  // given: a value, or none for NOMINVALUE
    std::optional<std::optional<Decimal>> maxValue;
    std::optional<bool> cycle;
    std::optional<bool> order;
    std::optional<Decimal> cache;  // NOCACHE: 0
};

struct CreateSequenceStmt {
    QString owner;  // the schema named before the object, if any
    QString name;
    SequenceClauses clauses;
};

struct AlterSequenceStmt {
    QString owner;  // the schema named before the object, if any
    QString name;
    SequenceClauses clauses;
};

struct DropSequenceStmt {
    QString name;
    QString owner;
};

// The one trigger form: BEFORE INSERT ... FOR EACH ROW with a body that sets
// a column of :NEW from a sequence. A body outside that form is kept, and the
// trigger is invalid, as Oracle keeps a trigger with compilation errors.
struct CreateTriggerStmt {
    QString owner;  // the schema named before the object, if any
    QString name;
    bool orReplace = false;
    QString table;
    QString body;          // from BEGIN to the end, as written
    bool bodyValid = false;
    QString sequence;
    QString column;
};

struct DropTriggerStmt {
    QString name;
    QString owner;
};

// CREATE DATABASE [name] [CHARACTER SET cs] [NATIONAL CHARACTER SET ncs]:
// a dump's first statement, for its character sets.
struct CreateDatabaseStmt {
    QString name;
    QString characterSet;  // empty: not given
    QString nationalSet;
};

struct CreateUserStmt {
    QString user;
    QString password;
};

// ALTER SESSION SET TIME_ZONE | NLS_DATE_FORMAT = 'value', or
// NLS_LENGTH_SEMANTICS = BYTE | CHAR (quoted or not)
struct AlterSessionStmt {
    enum Parameter { TimeZone, DateFormat, LengthSemantics } parameter = TimeZone;
    QString value;
};

struct NoOpStmt {};  // COMMIT, ROLLBACK: every statement takes effect on its own

// The schema a statement names, empty when it names none.
template <class S>
QString statementOwner(const S &s)
{
    if constexpr (requires { s.owner; })
        return s.owner;
    else
        return QString();
}

using Statement = std::variant<SelectStmt, InsertStmt, UpdateStmt, DeleteStmt, CreateTableStmt, AlterTableStmt,
                               DropTableStmt, CreateIndexStmt, DropIndexStmt, CreateSequenceStmt, AlterSequenceStmt,
                               DropSequenceStmt,
                               CreateTriggerStmt, DropTriggerStmt, CreateDatabaseStmt, CreateUserStmt,
                               AlterSessionStmt, NoOpStmt>;

} // namespace dbu::emulator
