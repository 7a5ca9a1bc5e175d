#pragma once
// Timing for the benches: one call's wall time, and the median of several.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace velmar::bench {

inline double time_ms(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace velmar::bench
