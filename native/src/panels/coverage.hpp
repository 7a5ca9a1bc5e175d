#pragma once
// Whether a window is mostly covered by other programs' windows, judged on
// a fixed grid of sample points over its frame. Every rectangle here is in
// the window system's coordinates (top-left origin, y down), as the window
// list gives them; the rule does not depend on the direction of y.
#include <vector>

#include "panels/geometry.hpp"

namespace velmar::panels {

// A window stacked above the one being judged.
struct StackedWindow {
  Rect frame;                 // with its decorations
  bool own_process = false;   // one of this program's windows
  int layer = 0;              // 0 for ordinary windows; docks, menus and kept-above panels are not
  double alpha = 1;           // 0 when fully transparent
};

inline constexpr int kCoverageColumns = 32;
inline constexpr int kCoverageRows = 20;

struct CoverageCount {
  int total = 0;    // samples on some screen
  int visible = 0;  // of those, the ones no covering window hides
};

// Counts the grid's samples over `window`: samples on no screen are left
// out; a sample is hidden when it lies in the frame of a window above that
// belongs to another program, is an ordinary window and is not transparent.
CoverageCount count_coverage(const Rect& window, const std::vector<Rect>& screens,
                             const std::vector<StackedWindow>& above);

// Mostly covered: no sample on any screen, or under 3 per cent of them
// uncovered.
bool mostly_covered(const Rect& window, const std::vector<Rect>& screens, const std::vector<StackedWindow>& above);

}  // namespace velmar::panels
