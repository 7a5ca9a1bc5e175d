#include "platform/focus_first_keys.hpp"

#include <webkit2/webkit2.h>

namespace {

struct VelmarFocusFirstWindow {
  GtkApplicationWindow parent;
  // The view in which a dead key or Compose began a composition that no
  // typing key has ended yet.
  GtkWidget* composing_in;
  // The time of the latest press seen: a press a view sends back once its
  // page left it carries its own, earlier time.
  guint32 pressed_at;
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

bool starts_composition(guint keyval) {
  return keyval == GDK_KEY_Multi_key || (keyval >= GDK_KEY_dead_grave && keyval <= GDK_KEY_dead_longsolidusoverlay);
}

// While a view composes, its input method takes every key until one that
// types, shortcuts among them: neither the page nor the window would see
// one. Those keys go to the window's shortcuts first, as they did before the
// composition began.
bool shortcut_while_composing(VelmarFocusFirstWindow* self, GdkEventKey* event) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(self));
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(GTK_WIDGET(self)));
  const bool shortcut = event->state & gdk_keymap_get_modifier_mask(keymap, GDK_MODIFIER_INTENT_NO_TEXT_INPUT);
  const bool composing = shortcut && focus && self->composing_in == focus;
  if (!shortcut && !event->is_modifier)
    self->composing_in = focus && WEBKIT_IS_WEB_VIEW(focus) && starts_composition(event->keyval) ? focus : nullptr;
  return composing;
}

bool is_new_press(VelmarFocusFirstWindow* self, const GdkEventKey* event) {
  if (self->pressed_at && static_cast<gint32>(event->time - self->pressed_at) <= 0) return false;
  self->pressed_at = event->time;
  return true;
}

gboolean focus_first_key_press(GtkWidget* widget, GdkEventKey* event) {
  GtkWindow* window = GTK_WINDOW(widget);
  auto* self = reinterpret_cast<VelmarFocusFirstWindow*>(widget);
  // Only a new press jumps a composition: one sent back after the page
  // left it goes where it went the first time, to the focus first, which
  // expects it (taken here, it would cost the view its next key).
  const bool composing = is_new_press(self, event) && shortcut_while_composing(self, event);
  if ((composing || focus_is_stuck_page(window)) && gtk_window_activate_key(window, event)) return TRUE;
  if (gtk_window_propagate_key_event(window, event)) return TRUE;
  if (gtk_window_activate_key(window, event)) return TRUE;
  // The window's key bindings (Tab moving the focus), as GtkWindow's own
  // handler ends: it chains up to its parent's.
  return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_BIN))->key_press_event(widget, event);
}

// A view that gives up the focus ends its composition.
void focus_first_set_focus(GtkWindow* window, GtkWidget* focus) {
  reinterpret_cast<VelmarFocusFirstWindow*>(window)->composing_in = nullptr;
  GTK_WINDOW_CLASS(g_type_class_peek(GTK_TYPE_APPLICATION_WINDOW))->set_focus(window, focus);
}

}  // namespace

G_DEFINE_TYPE(VelmarFocusFirstWindow, velmar_focus_first_window, GTK_TYPE_APPLICATION_WINDOW)

static void velmar_focus_first_window_class_init(VelmarFocusFirstWindowClass* klass) {
  GTK_WIDGET_CLASS(klass)->key_press_event = focus_first_key_press;
  GTK_WINDOW_CLASS(klass)->set_focus = focus_first_set_focus;
}

static void velmar_focus_first_window_init(VelmarFocusFirstWindow* self) {
  self->composing_in = nullptr;
  self->pressed_at = 0;
}

namespace velmar::platform {

GtkWidget* focus_first_window_new(GtkApplication* app) {
  return GTK_WIDGET(g_object_new(velmar_focus_first_window_get_type(), "application", app, nullptr));
}

}  // namespace velmar::platform
