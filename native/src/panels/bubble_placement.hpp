#pragma once
// Where each bubble goes: which displays get one, the fixed corners, the
// free position, and how a drag moves and ends. All in y-up coordinates.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "panels/monitor_source.hpp"

namespace velmar::panels {

// Every display when nothing is chosen; else the chosen ones in display
// order; else (all chosen displays gone) the main display alone.
std::vector<Monitor> target_monitors(const std::vector<Monitor>& monitors,
                                     const std::optional<std::vector<std::string>>& selected);

// The panel's origin in a fixed corner of the visible frame, 6 from the
// edges; an unknown corner is the lower right.
Point corner_origin(const std::string& corner, const Rect& visible, double side);

// The panel's origin in free placement: the display's stored centre, else
// the centre for any display, when it lies on the display; else beside the
// right edge of the visible frame, vertically centred.
Point free_origin(const Monitor& monitor, const std::map<std::string, std::string>& centres,
                  const std::string& any_display_centre, double side);

// A press that has moved less than this is still a click.
inline constexpr double kDragThreshold = 3;
bool passes_drag_threshold(Point start, Point now);

// A dragged panel's origin, kept so that its centre stays on the display:
// at least half a panel before the minimum edges, at most half a panel and
// one point before the maximum edges.
Point clamp_drag_origin(Point origin, const Rect& frame, double panel_width);

// The stored centre of a panel of side `side` at `origin`.
Point centre_of(Point origin, double side);

}  // namespace velmar::panels
