#pragma once

#include <QString>

#include <vector>

namespace dbu {

struct ColumnDef {
    ColumnDef(QString name_, QString type_, bool notNull_ = false, QString defaultValue_ = {})
        : name(std::move(name_)), type(std::move(type_)), notNull(notNull_), defaultValue(std::move(defaultValue_))
    {
    }

    QString name;
    QString type;          // NUMBER(38), DATE, NVARCHAR2(n), FLOAT(30), FLOAT(48), LONG RAW
    bool notNull = false;
    QString defaultValue;  // empty: no default
};

struct ConstraintDef {
    enum Kind { PrimaryKey, ForeignKey };
    Kind kind;
    QString name;
    QString columns;       // comma-separated, no blanks
    QString refTable;      // foreign keys only
    QString refColumns;    // foreign keys only
};

inline ConstraintDef primaryKey(QString name, QString columns)
{
    return {ConstraintDef::PrimaryKey, std::move(name), std::move(columns), {}, {}};
}

inline ConstraintDef foreignKey(QString name, QString columns, QString refTable, QString refColumns)
{
    return {ConstraintDef::ForeignKey, std::move(name), std::move(columns), std::move(refTable),
            std::move(refColumns)};
}

// A table the upgrade creates: its columns and constraints in statement order.
struct TableDef {
    QString name;          // upper case, as probed in user_tables
    QString displayName;   // the mixed-case name of the creation caption
    std::vector<ColumnDef> columns;
    std::vector<ConstraintDef> constraints;
};

// The one textual form of every CREATE TABLE of the upgrade.
QString createTableStatement(const TableDef &table);

// A name or value between single quotes, as a statement's literal or a
// report's value shows it; a quote inside is not doubled.
QString quoted(const QString &text);

// A column as a CREATE TABLE or an ADD writes it: "NAME TYPE[ DEFAULT d][ NOT NULL]".
QString columnClause(const ColumnDef &column);

// A declared type as the dictionary reports it: DATA_TYPE with CHAR_LENGTH
// for text, DATA_PRECISION and DATA_SCALE for numbers (-1: none).
struct DeclaredType {
    QString dataType;  // NUMBER, FLOAT, DATE, NVARCHAR2, LONG RAW
    int length = 0;
    int precision = -1;
    int scale = -1;
};
DeclaredType declaredType(const QString &type);

// Columns that one ALTER TABLE … ADD brings to an existing table; the step
// probes for the first of them.
struct ColumnAddition {
    // How the statement writes its columns: ADD C, ADD (C,D), or ADD (C ),
    // each as the statement has long been sent.
    enum class Form { Bare, List, ListWithBlank };
    QString table;  // upper case
    std::vector<ColumnDef> columns;
    Form form = Form::Bare;
    bool probeByMaximum = false;  // the probe selects MAX(column): one row, however long the table
};
QString additionStatement(const ColumnAddition &addition);
QString additionProbe(const ColumnAddition &addition);

// A sequence the upgrade creates.
struct SequenceDef {
    QString name;         // upper case
    QString displayName;  // of the caption
};
QString createSequenceStatement(const SequenceDef &sequence);
QString sequenceProbe(const SequenceDef &sequence);

// A trigger that numbers a table's new rows from a sequence.
struct TriggerDef {
    QString name;
    QString displayName;
    QString table;
    QString sequence;
    QString column;  // the one :NEW takes the number into
};
QString createTriggerStatement(const TriggerDef &trigger);
QString triggerProbe(const TriggerDef &trigger);
// Its PL/SQL block, as the dictionary's TRIGGER_BODY keeps it.
QString triggerBody(const TriggerDef &trigger);

// An index of its own (a key's index comes with its constraint).
struct IndexDef {
    QString name;
    QString table;
    QString key;  // the indexed expression or columns, as written
    bool unique = false;
};
QString createIndexStatement(const IndexDef &index);

// "Создание таблицы \"<display name>\""
QString creationCaption(const QString &displayName);

} // namespace dbu
