#pragma once
// The floating panels' windows: undecorated top-level windows that stay
// above the others on every workspace and out of the taskbar and pager.
// Where a compositor runs they get an RGBA visual and draw their own
// transparent margins; otherwise the caller clips them with a shape.
#include <gtk/gtk.h>

#include "panels/geometry.hpp"

namespace velmar::platform {

struct FloatingWindowOptions {
  const char* title = "";
  // Panels that take typing (a text field) accept focus; buttons do not.
  bool accept_focus = false;
};

GtkWidget* make_floating_window(const FloatingWindowOptions& options);

// Whether the window can draw with alpha (an RGBA visual on a composited screen).
bool has_alpha(GtkWidget* window);

// Places the window at the y-up rectangle `r`, its size included.
void place_floating_window(GtkWidget* window, const panels::Rect& r, double desktop_height);

// The window's current frame in y-up coordinates.
panels::Rect floating_window_frame(GtkWidget* window, double desktop_height);

// Clips a window without alpha to the pixels `paint` covers, drawn into a
// one-bit mask the window's size; a window with alpha is left unclipped.
void shape_floating_window(GtkWidget* window, int width, int height, void (*paint)(cairo_t*, void*), void* data);

// The editing shortcuts (Control with x, c, v, a, z; Shift or not) for the
// window's focused entry, since no menu bar carries them. True when the
// entry took the action; otherwise the key goes on to its own bindings.
gboolean answer_edit_key(GtkWidget* window, const GdkEventKey* event);

}  // namespace velmar::platform
