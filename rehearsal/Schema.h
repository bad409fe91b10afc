#pragma once

#include "emulator/values/Decimal.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace dbu::rehearsal {

// The user's schema as the USER_ views describe it: the parts a snapshot
// holds, in the dictionary's own terms.

struct ColumnInfo {
    QString name;
    QString dataType;              // DATA_TYPE: NUMBER, FLOAT, NVARCHAR2, TIMESTAMP(6), LONG RAW, ...
    std::int64_t dataLength = 0;   // bytes
    std::optional<int> precision;  // DATA_PRECISION
    std::optional<int> scale;      // DATA_SCALE
    std::int64_t charLength = 0;   // characters of a text column
    QString charUsed;              // "B", "C" or empty
    bool nullable = true;
    QString defaultText;           // DATA_DEFAULT as written; empty: none

    // The type as a CREATE TABLE writes it.
    QString typeText() const;
    bool isDate() const { return dataType == QLatin1String("DATE"); }
    bool isTimestamp() const { return dataType.startsWith(QLatin1String("TIMESTAMP")); }
    bool isNumber() const { return dataType == QLatin1String("NUMBER") || dataType == QLatin1String("FLOAT"); }
    bool isRaw() const { return dataType == QLatin1String("RAW") || dataType == QLatin1String("LONG RAW"); }
    // Contents a snapshot leaves out (and marks as left out).
    bool isBinaryLob() const { return dataType == QLatin1String("BLOB") || dataType == QLatin1String("BFILE"); }
};

struct StorageInfo {
    QString tablespace;
    std::optional<std::int64_t> initial, next, minExtents, maxExtents, pctIncrease;
    QString logging;  // YES / NO / empty
};

struct TableInfo {
    QString name;
    std::vector<ColumnInfo> columns;
    StorageInfo storage;

    const ColumnInfo *column(const QString &name) const;
};

struct ConstraintInfo {
    QString name;
    QChar type;             // P primary key, U unique, R foreign key, C check
    QString table;
    QStringList columns;    // in POSITION order
    QString refConstraint;  // R: the referenced key
    QString deleteRule;     // R: CASCADE, SET NULL, NO ACTION
    QString condition;      // C: SEARCH_CONDITION
    QString indexName;      // P, U: the index that enforces it
    // C: a condition the stand-in keeps as written but cannot evaluate, so
    // that a copy lets through rows the live database refuses.
    bool keptUnenforced = false;

    // A check that only says one column is NOT NULL, as every NOT NULL
    // column has in Oracle's dictionary.
    std::optional<QString> notNullColumn() const;
};

struct IndexInfo {
    QString name;
    QString table;
    QString indexType;      // NORMAL, FUNCTION-BASED NORMAL, BITMAP, ...
    bool unique = false;
    QStringList keys;       // a column name, or the expression of a function-based key; " DESC" appended
};

struct SequenceInfo {
    QString name;
    // Integers over Oracle's whole range. None: Oracle's default for its
    // direction (kept as a number for the end a cycle wraps at).
    std::optional<emulator::Decimal> minValue;
    std::optional<emulator::Decimal> maxValue;
    emulator::Decimal increment = emulator::Decimal::fromInt(1);
    bool cycle = false;
    bool order = false;
    std::int64_t cacheSize = 0;
    emulator::Decimal lastNumber = emulator::Decimal::fromInt(1);  // as written to disk: with a cache, the first number beyond it
};

struct TriggerInfo {
    QString name;
    QString type;           // BEFORE EACH ROW, AFTER STATEMENT, INSTEAD OF, ...
    QString event;          // INSERT, INSERT OR UPDATE, ...
    QString table;
    QString baseObjectType; // TABLE, VIEW, SCHEMA, DATABASE
    QString status;         // ENABLED / DISABLED
    QString body;
};

// An object of the schema that a snapshot does not carry.
struct ObjectInfo {
    QString name;
    QString type;           // VIEW, PROCEDURE, PACKAGE, ...
};

struct Schema {
    QString user;
    QString timeZone;       // the session's time zone as the database gives it
    // From NLS_DATABASE_PARAMETERS.
    QString characterSet = QStringLiteral("AL32UTF8");
    QString nationalCharacterSet = QStringLiteral("AL16UTF16");
    QString lengthSemantics = QStringLiteral("BYTE");
    std::vector<TableInfo> tables;          // in name order
    std::vector<ConstraintInfo> constraints;
    std::vector<IndexInfo> indexes;
    std::vector<SequenceInfo> sequences;
    std::vector<TriggerInfo> triggers;
    std::vector<ObjectInfo> otherObjects;

    const TableInfo *table(const QString &name) const;
    const ConstraintInfo *constraint(const QString &name) const;
    const ConstraintInfo *primaryKey(const QString &table) const;
    // The index of the schema that enforces a primary or unique key; null
    // when the dictionary names none there.
    const IndexInfo *enforcingIndex(const ConstraintInfo &key) const;
    // The tables that `table` refers to by foreign key.
    QStringList parents(const QString &table) const;
};

} // namespace dbu::rehearsal
