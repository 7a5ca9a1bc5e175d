/*
 * Decides which displays carry a bubble and where its panel's origin goes, as plain calculations
 * that keep no state. target_monitors picks the displays, then corner_origin or free_origin places
 * a panel on one. During a drag clamp_drag_origin limits the origin, and centre_of gives the point
 * that free_origin can later read back from its text.
 */
#include "panels/bubble_placement.hpp"

#include <algorithm>
#include <cmath>

namespace velmar::panels {

std::vector<Monitor> target_monitors(const std::vector<Monitor>& monitors,
                                     const std::optional<std::vector<std::string>>& selected) {
  if (!selected) return monitors;
  std::vector<Monitor> out;
  for (const auto& m : monitors)
    if (std::ranges::find(*selected, m.key) != selected->end()) out.push_back(m);
  // A choice that is present but empty also lands here; without a main display the result stays
  // empty.
  if (out.empty())
    if (const Monitor* main = main_monitor(monitors)) out.push_back(*main);
  return out;
}

Point corner_origin(const std::string& corner, const Rect& visible, double side) {
  constexpr double kMargin = 6;
  const double left = visible.x + kMargin, right = visible.x + visible.width - side - kMargin;
  const double bottom = visible.y + kMargin, top = visible.y + visible.height - side - kMargin;
  if (corner == "top-left") return {left, top};
  if (corner == "top-right") return {right, top};
  if (corner == "bottom-left") return {left, bottom};
  return {right, bottom};
}

Point free_origin(const Monitor& monitor, const std::map<std::string, std::string>& centres,
                  const std::string& any_display_centre, double side) {
  auto own = centres.find(monitor.key);
  for (const std::string& candidate : {own == centres.end() ? std::string() : own->second, any_display_centre}) {
    if (candidate.empty()) continue;
    auto centre = parse_point_text(candidate);
    // A centre off this display is passed over, so a stale own centre still lets the shared one be
    // tried.
    if (centre && contains(monitor.frame, *centre)) return {centre->x - side / 2, centre->y - side / 2};
  }
  const Rect& v = monitor.visible;
  return {v.max_x() - side - 16 + 10, v.y + v.height / 2 - side / 2};
}

bool passes_drag_threshold(Point start, Point now) {
  return std::hypot(now.x - start.x, now.y - start.y) >= kDragThreshold;
}

Point clamp_drag_origin(Point origin, const Rect& frame, double panel_width) {
  const double h = panel_width / 2;
  Point p = origin;
  // The extra 1 keeps the centre inside contains(), which excludes the maximum edge: with a frame
  // from 0 to 1440 and a panel of 76, x stops at 1401 and the centre at 1439.
  p.x = std::min(std::max(p.x, frame.x - h), frame.x + frame.width - h - 1);
  p.y = std::min(std::max(p.y, frame.y - h), frame.y + frame.height - h - 1);
  return p;
}

Point centre_of(Point origin, double side) { return {origin.x + side / 2, origin.y + side / 2}; }

}  // namespace velmar::panels
