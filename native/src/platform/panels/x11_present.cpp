/*
 * Raises a window and then focuses it, both with one shared timestamp.
 */
#include "platform/panels/x11_present.hpp"

#include <gdk/gdkx.h>

namespace velmar::platform {

void present_now(GtkWindow* window) {
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window));
  const guint32 now = w && GDK_IS_X11_WINDOW(w) ? gdk_x11_get_server_time(w) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window, now);
  // `w` was read before presenting, so a window unrealized then skips this explicit focus.
  if (w) gdk_window_focus(w, now);
}

}  // namespace velmar::platform

#include "platform/panels/x11_short_names_end.hpp"
