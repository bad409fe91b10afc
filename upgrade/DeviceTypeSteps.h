#pragma once

#include <QString>

#include <cstdint>

namespace dbu {

class StepRunner;

// Gives the existing device type type_id the capability mask possibility.
void CheckPossibility(StepRunner &run, std::int32_t type_id, std::int32_t possibility, const QString &type_name);
// Inserts the device type when no row has its type_id.
void CreateType(StepRunner &run, std::int32_t type_id, std::int32_t possibility, const QString &type_name);

// The first phase of every run: twelve mask corrections, then type 71.
void StartOfRunBlock(StepRunner &run);

} // namespace dbu
