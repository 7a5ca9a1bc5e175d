/*
 * Creates, places, reads back and clips undecorated GTK windows, and answers editing keys for the
 * entry focused inside one. Callers work in y-up rectangles, and the conversion to GDK's y-down
 * coordinates happens here against a desktop height they pass in. Placing a window and reading its
 * frame agree only if both get the same height. Clipping depends on the visual chosen when the
 * window was made.
 */
#include "platform/panels/floating_window.hpp"

#include "panels/panel_keys.hpp"

namespace velmar::platform {

GtkWidget* make_floating_window(const FloatingWindowOptions& options) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, options.title);
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_resizable(w, FALSE);
  // The utility hint keeps window managers from placing the window
  // themselves and from giving it a taskbar entry of its own.
  gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_keep_above(w, TRUE);
  gtk_window_stick(w);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_accept_focus(w, options.accept_focus);
  gtk_window_set_focus_on_map(w, options.accept_focus);
  gtk_widget_set_app_paintable(window, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window);
  // A visual has to be set before the widget is realized, so it is chosen here. Without a
  // compositor the window keeps the default visual and is clipped with a shape instead.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && gdk_screen_is_composited(screen))
    gtk_widget_set_visual(window, rgba);
  return window;
}

// Both conditions are asked each time, because a compositor can stop or start during the window's
// life. A window made without the RGBA visual stays without alpha even if a compositor starts
// later.
bool has_alpha(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  return gdk_screen_is_composited(screen) && gtk_widget_get_visual(window) == gdk_screen_get_rgba_visual(screen);
}

void place_floating_window(GtkWidget* window, const panels::Rect& r, double desktop_height) {
  const panels::Rect g = panels::to_gdk(r, desktop_height);
  const int width = static_cast<int>(panels::round_half_away(g.width));
  const int height = static_cast<int>(panels::round_half_away(g.height));
  // A window that is not resizable takes its size from its size request, so the resize below would
  // not be enough by itself.
  gtk_widget_set_size_request(window, width, height);
  gtk_window_resize(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), static_cast<int>(panels::round_half_away(g.x)),
                  static_cast<int>(panels::round_half_away(g.y)));
}

panels::Rect floating_window_frame(GtkWidget* window, double desktop_height) {
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(window), &width, &height);
  return panels::from_gdk({double(x), double(y), double(width), double(height)}, desktop_height);
}

void shape_floating_window(GtkWidget* window, int width, int height, void (*paint)(cairo_t*, void*), void* data) {
  if (has_alpha(window)) return;
  // One bit per pixel: a pixel is either in the region or cut away, so soft edges become hard
  // ones.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
  cairo_t* cr = cairo_create(mask);
  paint(cr, data);
  cairo_destroy(cr);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  gtk_widget_shape_combine_region(window, region);
  cairo_region_destroy(region);
  cairo_surface_destroy(mask);
}

namespace {
bool perform_edit(GtkWidget* window, panels::EditAction action) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  // Without a focused entry the key is reported as not taken.
  if (!focus || !GTK_IS_ENTRY(focus)) return false;
  switch (action) {
    case panels::EditAction::cut: g_signal_emit_by_name(focus, "cut-clipboard"); return true;
    case panels::EditAction::copy: g_signal_emit_by_name(focus, "copy-clipboard"); return true;
    case panels::EditAction::paste: g_signal_emit_by_name(focus, "paste-clipboard"); return true;
    case panels::EditAction::select_all: gtk_editable_select_region(GTK_EDITABLE(focus), 0, -1); return true;
    // A GTK 3 entry keeps no undo history.
    case panels::EditAction::undo:
    case panels::EditAction::redo: return false;
  }
  return false;
}
}  // namespace

gboolean answer_edit_key(GtkWidget* window, const GdkEventKey* event) {
  // The default mask drops Caps Lock and Num Lock, so neither stops a shortcut from matching.
  const auto mods = event->state & gtk_accelerator_get_default_mod_mask();
  const guint lower = gdk_keyval_to_lower(event->keyval);
  // Shift with Z arrives as "Z" and is lowered to "z" above. Keyvals of 128 and up become 0 rather
  // than being cut down to some unrelated letter.
  const char key = lower < 128 ? char(lower) : 0;
  auto action = panels::panel_edit_action(mods & GDK_CONTROL_MASK, mods & GDK_SHIFT_MASK,
                                          mods & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK), key);
  return action && perform_edit(window, *action);
}

}  // namespace velmar::platform
