#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

namespace dbu {
class Session;
}

namespace dbu::verify {

// A column as USER_TAB_COLUMNS reports it; -1 for a NULL number.
struct HeldColumn {
    QString dataType;
    int dataLength = -1;
    int charLength = -1;
    QString charUsed;  // C or B for text
    int precision = -1;
    int scale = -1;
    bool nullable = true;
    QString dataDefault;  // as kept, trailing blanks included
};

struct HeldConstraint {
    QString type;  // P, U, R, C
    QString table;
    QString refConstraint;
    QStringList columns;  // by position
};

struct HeldIndex {
    QString table;
    bool unique = false;
    QStringList columns;  // by position; a key on an expression has its hidden column's name
};

struct HeldTrigger {
    QString table;
    QString type;   // BEFORE EACH ROW
    QString event;  // INSERT
    QString status;
    QString body;
};

struct HeldDeviceType {
    QString name;
    std::int64_t possibility = 0;
};

// What the dictionary and the catalogs hold, read with one query a view.
struct HeldSchema {
    QHash<QString, QHash<QString, HeldColumn>> tables;  // every table, with its columns by name
    QHash<QString, HeldConstraint> constraints;
    QHash<QString, HeldIndex> indexes;
    QSet<QString> sequences;
    QHash<QString, HeldTrigger> triggers;
    // The catalogs' rows, read where the table has the columns asked for.
    std::optional<std::map<std::int64_t, HeldDeviceType>> deviceTypes;
    std::optional<std::map<std::int64_t, QString>> taskTypes;
    std::optional<QStringList> versions;  // DATABASE_INFO's rows
    // How many the database holds of each kind of object (TABLE, INDEX,
    // SEQUENCE, TRIGGER), the ones not read included.
    QHash<QString, int> objectCounts;

    // The table's primary key's name; empty when it has none.
    QString primaryKeyOf(const QString &table) const;
};

// The names whose objects are read; of the rest only how many there are.
struct NamesRead {
    QStringList tables;  // their columns, keys and indexes too
    QStringList sequences;
    QStringList triggers;
};

// Only SELECTs, one a view, each narrowed to the names read, so that the
// application's own objects cost next to nothing; a failure throws DbError.
HeldSchema readHeldSchema(Session &session, const NamesRead &names);

} // namespace dbu::verify
