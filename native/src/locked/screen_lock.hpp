#pragma once
// What a screen lock, a sleep or a switch to another login does to an
// unlocked session: the page hears at once so it can put its editors away,
// and the session locks two seconds later.
#include <chrono>
#include <memory>

#include "locked/locked_core.hpp"

namespace velmar::locked {

inline constexpr std::chrono::seconds kScreenLockDelay{2};

// Called on the thread that delivers the notice; never blocks it. Does
// nothing while the session is locked. The delayed lock is unconditional: a
// session unlocked again within the delay is locked as well.
void request_lock(const std::shared_ptr<LockedFilesCore>& core);

}  // namespace velmar::locked
