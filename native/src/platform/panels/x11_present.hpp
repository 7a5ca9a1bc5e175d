#pragma once
// Raising one of our windows and giving it the keyboard on request.
#include <gtk/gtk.h>

namespace velmar::platform {

// Presents a shown window with the X server's current time: newer than any
// input the window manager has seen, so focus-stealing prevention lets it
// come forward. Elsewhere than on X11 the current event's time is used.
void present_now(GtkWindow* window);

}  // namespace velmar::platform
