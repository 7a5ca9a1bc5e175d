/*
 * Hit-tests the card's border for draggable edges, then turns the resulting bit set into a
 * requested size and a cursor. The hit test and the drag need the same `align` and `below`, since
 * these decide which edges move and which way.
 */
#include "panels/tray_resize.hpp"

namespace velmar::panels {

using namespace tray_edge;

int tray_edges_at(const Rect& c, int align, bool below, Point p) {
  const Rect band{c.x - kResizeBand, c.y - kResizeBand, c.width + 2 * kResizeBand, c.height + 2 * kResizeBand};
  if (!contains(band, p)) return 0;
  int edges = 0;
  // The edges on the bubble's side stay where the bubble is.
  if (p.x < c.x + kResizeBand && align != -1) edges |= kLeft;
  if (p.x > c.max_x() - kResizeBand && align != 1) edges |= kRight;
  if (below ? p.y < c.y + kResizeBand : p.y > c.max_y() - kResizeBand) edges |= kFree;
  return edges;
}

TraySizeRequest tray_drag_size(int edges, double start_width, double start_height, double dx, double dy, int align,
                               bool below) {
  // Dragging the right edge by 10 from a width of 300 asks for 320 with `align` 0, and for 310
  // with `align` -1.
  const double factor = align == 0 ? 2 : 1;
  TraySizeRequest out;
  if (edges & kRight) out.width = start_width + dx * factor;
  if (edges & kLeft) out.width = start_width - dx * factor;
  if (edges & kFree) out.height = below ? start_height - dy : start_height + dy;
  return out;
}

ResizeCursor resize_cursor(int edges) {
  if (edges & (kLeft | kRight)) return ResizeCursor::left_right;
  if (edges & kFree) return ResizeCursor::up_down;
  return ResizeCursor::arrow;
}

}  // namespace velmar::panels
