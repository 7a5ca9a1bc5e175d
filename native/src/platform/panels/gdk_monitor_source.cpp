/*
 * Reads the displays from GDK on each call and turns them into panel monitors with y-up
 * rectangles. The desktop height is the base of that flip, so it is worked out before the
 * rectangles are converted. The display key is made in one place, which lets the key found for a
 * window match the key in the monitor list.
 */
#include "platform/panels/gdk_monitor_source.hpp"

#include <gtk/gtk.h>

#include <string>

namespace velmar::platform {
namespace {

panels::Rect rect_of(const GdkRectangle& r) { return {double(r.x), double(r.y), double(r.width), double(r.height)}; }

// An absent or empty model falls back to the position in GDK's list, so the second display becomes
// "1".
std::string key_of(GdkMonitor* m, int index) {
  const char* model = gdk_monitor_get_model(m);
  return model && *model ? std::string(model) : std::to_string(index);
}

class GdkMonitorSource : public panels::MonitorSource {
 public:
  std::vector<panels::Monitor> monitors() override {
    std::vector<panels::Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    // Read once, so the rectangles in this list are flipped against the same height.
    const double height = desktop_height();
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
      GdkMonitor* m = gdk_display_get_monitor(display, i);
      GdkRectangle frame{}, work{};
      gdk_monitor_get_geometry(m, &frame);
      gdk_monitor_get_workarea(m, &work);
      const char* model = gdk_monitor_get_model(m);
      out.push_back({key_of(m, i),
                     panels::from_gdk(rect_of(frame), height), panels::from_gdk(rect_of(work), height),
                     gdk_monitor_is_primary(m) != FALSE, model ? std::string(model) : std::string()});
    }
    return out;
  }

  // The lowest bottom edge among the displays, not the sum of their heights: one at y 0 with
  // height 1080 and one at y 200 with height 1080 give 1280. Without a display it is 0.
  double desktop_height() override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return 0;
    int bottom = 0;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      GdkRectangle r{};
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &r);
      bottom = std::max(bottom, r.y + r.height);
    }
    return bottom;
  }
};

}  // namespace

std::shared_ptr<panels::MonitorSource> make_gdk_monitor_source() { return std::make_shared<GdkMonitorSource>(); }

std::string gdk_display_key_of(GtkWidget* window) {
  GdkWindow* native = window ? gtk_widget_get_window(window) : nullptr;
  if (!native) return {};
  GdkDisplay* display = gdk_window_get_display(native);
  GdkMonitor* at = gdk_display_get_monitor_at_window(display, native);
  // The index is searched for because key_of needs it when the display has no model.
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    if (gdk_display_get_monitor(display, i) == at) return key_of(at, i);
  return {};
}

}  // namespace velmar::platform
