#pragma once
// Timing for the benches: one call's wall time, and the median of several.
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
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

// The sample below which `share` (0..1) of them lie, nearest rank.
inline double percentile(std::vector<double> samples, double share) {
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(share * static_cast<double>(samples.size()) + 0.999999);
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

// The medians of `runs` turns of ours, then the peer; `between` runs,
// untimed, before each of them (to clear what the last one made).
inline std::pair<double, double> paired_median_ms(int runs, const std::function<void()>& ours,
                                                  const std::function<void()>& peer,
                                                  const std::function<void()>& between = [] {}) {
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    between();
    a.push_back(time_ms(ours));
    between();
    b.push_back(time_ms(peer));
  }
  return {median(std::move(a)), median(std::move(b))};
}

}  // namespace velmar::bench
