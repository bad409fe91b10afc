// One whole upgrade run: the catalogs, the base sequence and the version
// blocks in their order, on one session and one step log.

#include "Upgrade.h"

#include "WholeRun.h"

namespace dbu {

std::span<const std::span<const steps::Step>> wholeRun()
{
    static const std::span<const steps::Step> tables[] = {
        step_tables::startOfRun(),
        step_tables::taskTypes(),

        step_tables::journalsQualityPower(),
        step_tables::routingAndMeterTypes(),
        step_tables::identityRecord(),
        step_tables::resistanceVectorsAttention(),
        step_tables::deviceTypesSchedulesMeterData(),
        step_tables::alertsTaskLogGeodataPhones(),

        step_tables::version_7_2(),
        step_tables::version_7_3(),
        step_tables::version_7_4(),
        step_tables::version_7_5(),
    };
    return tables;
}

void Upgrade::run()
{
    for (const std::span<const steps::Step> table : wholeRun())
        steps::run(*this, table);
}

} // namespace dbu
