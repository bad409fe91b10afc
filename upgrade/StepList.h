#pragma once

#include "catalogs/DeviceTypeCatalog.h"
#include "catalogs/TaskTypeCatalog.h"
#include "upgrade/DeviceTypeSteps.h"
#include "engine/Recipes.h"
#include "engine/TableDef.h"

#include <QString>

#include <cstdint>
#include <span>
#include <variant>

namespace dbu::steps {

// One row of a step table, named by its recipe. A unit lists its rows as data
// and hands them to run(), which walks them in order.

struct Table {
    const TableDef *def;
};

struct Column {
    ColumnAddition addition;
    QString caption;
};

struct PowerToFloat {
    QString table;
    QString caption;
};

struct NewType {
    const DeviceType *type;
};

// CheckPossibility: the type's mask, where its row exists.
struct Possibility {
    const DeviceType *type;
};

struct RenameType {
    int type_id;
    QString expectedUpper;
    QString newName;
    QString caption;
};

// ExecuteSilently: no probe, no log row.
struct Silent {
    QString statement;
};

// A device type's name set silently (no probe, no log row), from the catalog.
struct SilentRename {
    std::int32_t type_id;
    QString name;
};

struct Widen {
    QString table;
    ColumnDef column;  // as the column is to be
    QString caption;
};

struct NewPrimaryKey {
    QString table;
    QString constraint;
    int wantedCount;
    QString columns;
    QString caption;
};

// What a one-off step keeps in place, for those who read the declarations
// rather than run them: each object is made when the step finds it missing.
struct Keeps {
    const TableDef *table = nullptr;
    const SequenceDef *sequence = nullptr;
    // Numbers the table's rows; a table without the trigger's column is of
    // an older layout, dropped and built anew with its sequence and trigger.
    const TriggerDef *trigger = nullptr;
    const IndexDef *index = nullptr;
    const QString *version = nullptr;    // of the table's one row: filled when empty, set when it differs
    std::span<const TaskType> taskTypes; // inserted when missing, renamed when their name differs
};

// A one-off step that follows no recipe: a plain function of the unit, and
// what it keeps.
struct OneOff {
    void (*function)(StepRunner &);
    const Keeps *keeps = nullptr;
};

using Step = std::variant<Table, Column, PowerToFloat, NewType, Possibility, RenameType, Silent, SilentRename, Widen,
                          NewPrimaryKey, OneOff>;

inline void runStep(StepRunner &run, const Table &step) { EnsureTable(run, *step.def); }
inline void runStep(StepRunner &run, const Column &step)
{
    EnsureColumn(run, additionProbe(step.addition), additionStatement(step.addition), step.caption);
}
inline void runStep(StepRunner &run, const PowerToFloat &step) { ConvertColumnToFloat(run, step.table, step.caption); }
inline void runStep(StepRunner &run, const NewType &step)
{
    CreateType(run, step.type->id, step.type->mask, step.type->name);
}
inline void runStep(StepRunner &run, const Possibility &step)
{
    CheckPossibility(run, step.type->id, step.type->mask, step.type->name);
}
inline void runStep(StepRunner &run, const RenameType &step)
{
    RenameTypeIf(run, step.type_id, step.expectedUpper, step.newName, step.caption);
}

inline void runStep(StepRunner &run, const Silent &step) { ExecuteSilently(run, step.statement); }
inline void runStep(StepRunner &run, const SilentRename &step)
{
    ExecuteSilently(run, renameTypeStatement(step.type_id, step.name));
}
inline void runStep(StepRunner &run, const Widen &step)
{
    WidenColumn(run, step.table, step.column, step.caption);
}
inline void runStep(StepRunner &run, const NewPrimaryKey &step)
{
    ReplacePrimaryKey(run, step.table, step.constraint, step.wantedCount, step.columns, step.caption);
}
inline void runStep(StepRunner &run, const OneOff &step) { step.function(run); }

inline void run(StepRunner &runner, std::span<const Step> list)
{
    for (const Step &step : list)
        std::visit([&runner](const auto &s) { runStep(runner, s); }, step);
}

} // namespace dbu::steps
