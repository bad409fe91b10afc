#pragma once

namespace dbu {

class StepRunner;

// Brings the sixteen task types of the upgrade into type_task.
void EnsureTaskTypes(StepRunner &run);

} // namespace dbu
