// The device type operations: a type's capability mask corrected, a missing
// type inserted, and the block of corrections the run starts with.

#include "DeviceTypeSteps.h"
#include "WholeRun.h"

#include "catalogs/DeviceTypeCatalog.h"
#include "engine/Query.h"
#include "engine/Recipes.h"

#include "engine/Session.h"
#include "engine/StepRunner.h"

namespace dbu {

void CheckPossibility(StepRunner &run, std::int32_t type_id, std::int32_t possibility, const QString &type_name)
{
    Session &s = run.session();
    const QString id = QString::number(type_id);
    const auto stored =
        queryInt(s, QStringLiteral("SELECT possibility FROM type_unit WHERE type_id = ") + id, QStringLiteral("POSSIBILITY"));
    if (stored == possibility)
        return;
    // A missing type reads as 0 and gets the UPDATE too: it matches no row.
    s.setText(QStringLiteral("UPDATE type_unit SET possibility = ") + QString::number(possibility) +
              QStringLiteral(" WHERE type_id = ") + id);
    run.Restructure(QStringLiteral("Исправление типа ") + type_name);
}

void CreateType(StepRunner &run, std::int32_t type_id, std::int32_t possibility, const QString &type_name)
{
    const QString id = QString::number(type_id);
    if (ProbeCount(run, QStringLiteral("SELECT COUNT(*) FROM type_unit WHERE type_id = ") + id))
        return; // an existing type keeps its name and mask
    run.session().setText(QStringLiteral("INSERT INTO type_unit(type_id,name,possibility) VALUES(") + id +
                          QStringLiteral(",'") + type_name + QStringLiteral("',") + QString::number(possibility) + u')');
    run.Restructure(QStringLiteral("Новый тип ") + type_name);
}

namespace {

using namespace device_types;

// Captions only: type 56 is shown with the Cyrillic С here.
const DeviceType type56Caption{type56.id, type56.mask, QStringLiteral("ЛКС 428.01")};

const steps::Step startOfRunTable[] = {
    steps::Possibility{&type67}, steps::Possibility{&type8},  steps::Possibility{&type15},
    steps::Possibility{&type66}, steps::Possibility{&type69}, steps::Possibility{&type63},
    steps::Possibility{&type64}, steps::Possibility{&type68}, steps::Possibility{&type62},
    steps::Possibility{&type59}, steps::Possibility{&type56Caption}, steps::Possibility{&type57},
    steps::NewType{&type71},
};

} // namespace

std::span<const steps::Step> step_tables::startOfRun() { return startOfRunTable; }

void StartOfRunBlock(StepRunner &run) { steps::run(run, step_tables::startOfRun()); }

} // namespace dbu
