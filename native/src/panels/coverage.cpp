/*
 * Estimates how much of a window shows by testing the middles of 32 by 20 equal cells against the
 * screens and then against the covering frames.
 */
#include "panels/coverage.hpp"

#include <algorithm>

namespace velmar::panels {

CoverageCount count_coverage(const Rect& window, const std::vector<Rect>& screens,
                             const std::vector<StackedWindow>& above) {
  std::vector<Rect> covering;
  for (const auto& w : above)
    if (!w.own_process && w.layer == 0 && w.alpha > 0) covering.push_back(w.frame);
  const auto in_any = [](const std::vector<Rect>& rects, Point p) {
    return std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return contains(r, p); });
  };
  CoverageCount count;
  for (int row = 0; row < kCoverageRows; ++row) {
    for (int col = 0; col < kCoverageColumns; ++col) {
      const Point p{window.x + (col + 0.5) * window.width / kCoverageColumns,
                    window.y + (row + 0.5) * window.height / kCoverageRows};
      if (!in_any(screens, p)) continue;
      ++count.total;
      if (!in_any(covering, p)) ++count.visible;
    }
  }
  return count;
}

bool mostly_covered(const Rect& window, const std::vector<Rect>& screens, const std::vector<StackedWindow>& above) {
  const auto count = count_coverage(window, screens, above);
  // With all 640 samples on screen, 19 visible ones count as covered (1900 < 1920) and 20 do not.
  // The zero test is needed because 0 < 0 is false.
  return count.total == 0 || count.visible * 100 < count.total * 3;
}

}  // namespace velmar::panels
