#include "WorkstationZone.h"

#include <windows.h>

namespace dbu {

int workstationOffsetMinutes()
{
    // Bias is UTC minus local time, in minutes.
    TIME_ZONE_INFORMATION info{};
    GetTimeZoneInformation(&info);
    return -static_cast<int>(info.Bias);
}

} // namespace dbu
