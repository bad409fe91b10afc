#pragma once

#include "Difference.h"
#include "HeldSchema.h"
#include "Reference.h"

namespace dbu::verify {

// Holds the database against the reference: every difference, and whether
// the step that owns the object would act on this database as it is.
Verdict compare(const Reference &reference, const HeldSchema &held);

} // namespace dbu::verify
