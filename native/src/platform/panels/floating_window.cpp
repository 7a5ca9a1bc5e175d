#include "platform/panels/floating_window.hpp"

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
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && gdk_screen_is_composited(screen))
    gtk_widget_set_visual(window, rgba);
  return window;
}

bool has_alpha(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  return gdk_screen_is_composited(screen) && gtk_widget_get_visual(window) == gdk_screen_get_rgba_visual(screen);
}

void place_floating_window(GtkWidget* window, const panels::Rect& r, double desktop_height) {
  const panels::Rect g = panels::to_gdk(r, desktop_height);
  const int width = static_cast<int>(panels::round_half_away(g.width));
  const int height = static_cast<int>(panels::round_half_away(g.height));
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
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
  cairo_t* cr = cairo_create(mask);
  paint(cr, data);
  cairo_destroy(cr);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  gtk_widget_shape_combine_region(window, region);
  cairo_region_destroy(region);
  cairo_surface_destroy(mask);
}

}  // namespace velmar::platform
