#pragma once
// The number of processors, asked once: the library reads it from a file
// of the system on every call (three system calls), and saves and listings
// ask on every run.
#include <algorithm>
#include <thread>

namespace velmar {

inline unsigned processor_count() {
  static const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  return count;
}

}  // namespace velmar
