#pragma once

#include "StepList.h"

#include <span>

namespace dbu {

// The step table of each stretch, as its unit declares it.
namespace step_tables {
std::span<const steps::Step> startOfRun();
std::span<const steps::Step> taskTypes();
std::span<const steps::Step> journalsQualityPower();
std::span<const steps::Step> routingAndMeterTypes();
std::span<const steps::Step> identityRecord();
std::span<const steps::Step> resistanceVectorsAttention();
std::span<const steps::Step> deviceTypesSchedulesMeterData();
std::span<const steps::Step> alertsTaskLogGeodataPhones();
std::span<const steps::Step> version_7_2();
std::span<const steps::Step> version_7_3();
std::span<const steps::Step> version_7_4();
std::span<const steps::Step> version_7_5();
} // namespace step_tables

// The whole run as its step tables, in run order. The upgrade walks them;
// whoever needs version 7.5 as the steps make it (the verify) reads them.
std::span<const std::span<const steps::Step>> wholeRun();

} // namespace dbu
