#pragma once
// The tray's resize frame: which of the card's edges are free to drag (the
// ones away from the bubble, by the last layout's alignment and side) and
// what size a drag asks for. Y-up panel coordinates.
#include "panels/geometry.hpp"

namespace velmar::panels {

namespace tray_edge {
inline constexpr int kLeft = 1;
inline constexpr int kRight = 2;
// The bottom edge while the tray sits below its bubble, else the top edge.
inline constexpr int kFree = 4;
}  // namespace tray_edge

// Half the band around each edge.
inline constexpr double kResizeBand = 7;

int tray_edges_at(const Rect& card, int align, bool below, Point p);

struct TraySizeRequest {
  double width = 0;  // zero or less: unchanged
  double height = 0;
};
// The size a drag of `edges` by (dx, dy) since its start asks for. A
// centred tray grows on both sides, so its edge follows the pointer only
// at twice the travel.
TraySizeRequest tray_drag_size(int edges, double start_width, double start_height, double dx, double dy, int align,
                               bool below);

enum class ResizeCursor { arrow, left_right, up_down };
ResizeCursor resize_cursor(int edges);

}  // namespace velmar::panels
