/*
 * Counts permits under one mutex; a take without a deadline answers at once, one with a deadline
 * sleeps until a permit is free or time is up.
 */
#include "trust/read_admission.hpp"

namespace velmar::trust {

bool Admission::take(int& free, std::optional<WaitClock::time_point> deadline) {
  std::unique_lock hold(mutex_);
  if (free == 0 && deadline) clock_->wait_until(hold, freed_, *deadline, [&] { return free > 0; });
  if (free == 0) return false;
  --free;
  return true;
}

void Admission::give(int& free) {
  {
    std::lock_guard hold(mutex_);
    ++free;
  }
  freed_.notify_all();
}

}  // namespace velmar::trust
