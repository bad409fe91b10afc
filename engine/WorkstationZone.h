#pragma once

namespace dbu {

// The workstation's standard (non-daylight) offset in minutes east of UTC.
// One file per operating system: WorkstationZoneUnix.cpp, WorkstationZoneWindows.cpp.
int workstationOffsetMinutes();

} // namespace dbu
