#include "platform/focus_first_keys.hpp"

#include <webkit2/webkit2.h>

namespace {

struct VelmarFocusFirstWindow {
  GtkApplicationWindow parent;
};
struct VelmarFocusFirstWindowClass {
  GtkApplicationWindowClass parent_class;
};

// The engine counts a page unresponsive once it has kept an input event for
// a few seconds; keys sent to it meanwhile wait in the engine's queue.
bool focus_is_stuck_page(GtkWindow* window) {
  GtkWidget* focus = gtk_window_get_focus(window);
  return focus && WEBKIT_IS_WEB_VIEW(focus) &&
         !webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(focus));
}

gboolean focus_first_key_press(GtkWidget* widget, GdkEventKey* event) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (focus_is_stuck_page(window) && gtk_window_activate_key(window, event)) return TRUE;
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (gtk_window_activate_key(window, event)) return TRUE;
  // The window's key bindings (Tab moving the focus), as GtkWindow's own
  // handler ends: it chains up to its parent's.
  return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_BIN))->key_press_event(widget, event);
}

}  // namespace

G_DEFINE_TYPE(VelmarFocusFirstWindow, velmar_focus_first_window, GTK_TYPE_APPLICATION_WINDOW)

static void velmar_focus_first_window_class_init(VelmarFocusFirstWindowClass* klass) {
  GTK_WIDGET_CLASS(klass)->key_press_event = focus_first_key_press;
}

static void velmar_focus_first_window_init(VelmarFocusFirstWindow*) {}

namespace velmar::platform {

GtkWidget* focus_first_window_new(GtkApplication* app) {
  return GTK_WIDGET(g_object_new(velmar_focus_first_window_get_type(), "application", app, nullptr));
}

}  // namespace velmar::platform
