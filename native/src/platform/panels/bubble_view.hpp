#pragma once
// One display's bubble window: its drawing and its mouse handling, in y-up
// view coordinates with the shape inset by the shadow margin.
#include <gtk/gtk.h>

#include <string>

#include "panels/geometry.hpp"

namespace velmar::platform {

class GtkBubble;

struct BubbleView {
  GtkBubble* owner = nullptr;
  std::string display_key;
  GtkWidget* window = nullptr;
  double side = 0;
  // Where the controller last put the window, y-up.
  panels::Point origin;
  panels::Point drag_start_mouse;
  panels::Point drag_start_origin;
  bool dragged = false;
  bool hovered = false;
  bool pressed = false;
  // The menu opened from this bubble is showing.
  bool menu_open = false;

  ~BubbleView();
  panels::Rect shape_rect() const;
};

// A new bubble window for `view`, its signals connected.
void attach_bubble_window(BubbleView& view);
// Clips a window without alpha to the shape at its current size.
void reshape_bubble_window(BubbleView& view);
// Adds the outline of `shape` over `r` to the current path (y-up space).
void bubble_shape_path(cairo_t* cr, const std::string& shape, const panels::Rect& r);
// Whether a y-up view point lies on the drawn shape.
bool point_on_bubble(const std::string& shape, const panels::Rect& r, panels::Point p);
// The whole bubble drawn into a y-down context of the window's size.
void draw_bubble(cairo_t* cr, const std::string& shape, double side, bool hovered, bool pressed);

}  // namespace velmar::platform
