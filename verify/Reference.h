#pragma once

#include "catalogs/TaskTypeCatalog.h"
#include "engine/TableDef.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace dbu::verify {

// The step that makes a column what version 7.5 wants it to be.
enum class Owner {
    TableCreation, // created with its table, when the table is missing
    Addition,      // an ADD, when its probe cannot select the addition's first column
    Conversion,    // the conversion to FLOAT, when the type is not FLOAT or the temporary column is left
    Widening,      // a MODIFY of the type alone, when CHAR_LENGTH is not the declared one
};

struct ReferenceColumn {
    ColumnDef def;  // name upper case
    Owner owner = Owner::TableCreation;
    const ColumnAddition *addition = nullptr;  // Addition: the ADD it belongs to
};

struct ReferenceKey {
    ConstraintDef def;  // names upper case
    // A primary key that a step replaces when its column count is not this; 0: none does.
    int replacedUnlessCount = 0;
};

// A table as version 7.5 has it: all of it for a table the upgrade creates;
// for a base table only what the upgrade adds or changes.
struct ReferenceTable {
    QString name;
    bool created = false;
    std::vector<ReferenceColumn> columns;
    QStringList absentColumns;  // none of these (a conversion's temporary column)
    std::vector<ReferenceKey> keys;
    std::vector<IndexDef> indexes;  // of their own, besides the keys' indexes
    const SequenceDef *sequence = nullptr;
    const TriggerDef *trigger = nullptr;  // a table without its column is built anew
    const QString *version = nullptr;     // one row, at this version

    const ReferenceColumn *column(const QString &columnName) const;
};

// A row of type_unit as the run leaves it.
struct ReferenceDeviceType {
    std::int32_t id = 0;
    std::optional<QString> name;  // where 7.5 gives it one
    std::optional<std::int32_t> mask;
    bool inserted = false;       // a step inserts the row when it is missing
    bool maskCorrected = false;  // a step sets the mask of an existing row
    bool renamedAlways = false;  // a step sets the name of an existing row
    std::optional<QString> renamedFromUpper;  // … only of one whose name upper-cases to this
};

struct Reference {
    std::vector<ReferenceTable> tables;  // in the order the run first names them
    std::vector<ReferenceDeviceType> deviceTypes;
    std::vector<TaskType> taskTypes;

    const ReferenceTable *table(const QString &name) const;
};

// Version 7.5, folded from the whole run's step tables in run order.
const Reference &version75();

} // namespace dbu::verify
