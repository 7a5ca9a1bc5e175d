#pragma once
// Waits, a few seconds at most, until an entry's change time has settled:
// any change made to it from then on is stamped later, so a test that
// changes it proves what a later look at its status tells.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "fs/revision_cache.hpp"

namespace velmar::test {

// The clock once `st`'s change time has settled.
inline struct timespec once_settled(const struct stat& st) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    const struct timespec now = change_clock_now();
    if (change_time_settled(st.st_ctim, now)) return now;
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "the change time never settled";
      return now;
    }
  }
}

}  // namespace velmar::test
