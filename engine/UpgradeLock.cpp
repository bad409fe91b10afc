/*
 * Repeats tryTake under the waiter, passing on the holder each try reports as reason.
 */
#include "UpgradeLock.h"

namespace dbu {

bool takeUpgradeLock(UpgradeLock &lock, Waiter &waiter)
{
    return waiter.until(WaitReason{WaitReason::Kind::AnotherRun, std::nullopt, {}},
                        [&lock](WaitReason &reason) { return lock.tryTake(reason.holder); });
}

} // namespace dbu
