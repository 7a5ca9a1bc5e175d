/*
 * Tells key presses from other GTK events; the thread check comes first because GTK's current
 * event belongs to the main thread.
 */
#include "platform/current_event.hpp"

#include <gtk/gtk.h>

namespace velmar {

bool activated_by_keyboard() {
  if (!g_main_context_is_owner(g_main_context_default())) return true;
  GdkEvent* event = gtk_get_current_event();
  if (!event) return true;
  bool key = gdk_event_get_event_type(event) == GDK_KEY_PRESS;
  gdk_event_free(event);
  return key;
}

}  // namespace velmar
