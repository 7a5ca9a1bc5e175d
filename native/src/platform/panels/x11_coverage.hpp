#pragma once
// Whether a window of ours is mostly covered by other programs' windows, on
// X11: the window manager's stacking list gives the clients above it, and
// their frames, states and owners decide which of them cover.
#include <gtk/gtk.h>

namespace velmar::platform {

// False when the window is not shown or the display is not X11 (nothing is
// known to cover it).
bool x11_window_mostly_covered(GtkWindow* window);

}  // namespace velmar::platform
