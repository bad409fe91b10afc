#include "DeviceTypeSteps.h"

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

void StartOfRunBlock(StepRunner &run)
{
    using namespace device_types;
    // Captions only: types 56 and 57 are shown with the Cyrillic С here.
    const DeviceType corrections[] = {
        type67, type8, type15, type66, type69, type63, type64, type68, type62, type59,
        {type56.id, type56.mask, QStringLiteral("ЛКС 428.01")},
        type57,
    };
    for (const DeviceType &type : corrections)
        CheckPossibility(run, type.id, type.mask, type.name);
    CreateType(run, type71.id, type71.mask, type71.name);
}

} // namespace dbu
