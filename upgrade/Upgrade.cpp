#include "Upgrade.h"

#include "Sequence.h"
#include "upgrade/DeviceTypeSteps.h"
#include "upgrade/TaskTypeSteps.h"

namespace dbu {

void Upgrade::run()
{
    StartOfRunBlock(*this);
    EnsureTaskTypes(*this);

    JournalsQualityPower(*this);
    RoutingAndMeterTypes(*this);
    IdentityRecord(*this);
    ResistanceVectorsAttention(*this);
    DeviceTypesSchedulesMeterData(*this);
    AlertsTaskLogGeodataPhones(*this);

    Version_7_2(*this);
    Version_7_3(*this);
    Version_7_4(*this);
    Version_7_5(*this);
}

} // namespace dbu
