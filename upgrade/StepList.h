#pragma once

#include "catalogs/DeviceTypeCatalog.h"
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
    QString probe;
    QString alter;
    QString caption;
};

struct PowerToFloat {
    QString table;
    QString caption;
};

struct NewType {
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
    QString probe;
    int length;
    QString modify;
    QString caption;
};

struct NewPrimaryKey {
    QString table;
    QString constraint;
    int wantedCount;
    QString columns;
    QString caption;
};

// A one-off step that follows no recipe: a plain function of the unit.
struct OneOff {
    void (*function)(StepRunner &);
};

using Step =
    std::variant<Table, Column, PowerToFloat, NewType, RenameType, Silent, SilentRename, Widen, NewPrimaryKey, OneOff>;

inline void runStep(StepRunner &run, const Table &step) { EnsureTable(run, *step.def); }
inline void runStep(StepRunner &run, const Column &step) { EnsureColumn(run, step.probe, step.alter, step.caption); }
inline void runStep(StepRunner &run, const PowerToFloat &step) { ConvertColumnToFloat(run, step.table, step.caption); }
inline void runStep(StepRunner &run, const NewType &step)
{
    CreateType(run, step.type->id, step.type->mask, step.type->name);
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
    WidenColumn(run, step.probe, step.length, step.modify, step.caption);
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
