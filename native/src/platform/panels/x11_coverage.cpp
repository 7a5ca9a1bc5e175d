#include "platform/panels/x11_coverage.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "panels/coverage.hpp"

namespace velmar::platform {
namespace {

using panels::Rect;
using panels::StackedWindow;

// One property of 32-bit items (Xlib hands them back as longs).
std::vector<unsigned long> cardinals(Display* dpy, Window w, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  const Atom prop = XInternAtom(dpy, name, False);
  if (XGetWindowProperty(dpy, w, prop, 0, 4096, False, type, &actual, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

bool has_atom(Display* dpy, const std::vector<unsigned long>& atoms, const char* name) {
  const Atom a = XInternAtom(dpy, name, False);
  return std::find(atoms.begin(), atoms.end(), a) != atoms.end();
}

// The client's frame on the root window, decorations included; none when it
// is not on screen.
std::optional<Rect> frame_of(Display* dpy, Window root, Window w) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return std::nullopt;
  int x = 0, y = 0;
  Window child = None;
  if (!XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child)) return std::nullopt;
  Rect r{double(x), double(y), double(attrs.width), double(attrs.height)};
  const auto extents = cardinals(dpy, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);  // left, right, top, bottom
  if (extents.size() == 4) {
    r.x -= double(extents[0]);
    r.y -= double(extents[2]);
    r.width += double(extents[0] + extents[1]);
    r.height += double(extents[2] + extents[3]);
  }
  return r;
}

// Ordinary windows sit at layer 0; docks, menus, desktop windows and windows
// kept above the others sit higher and never cover.
int layer_of(Display* dpy, Window w, const std::vector<unsigned long>& state) {
  if (has_atom(dpy, state, "_NET_WM_STATE_ABOVE")) return 1;
  const auto types = cardinals(dpy, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  if (types.empty()) return 0;
  return has_atom(dpy, types, "_NET_WM_WINDOW_TYPE_NORMAL") || has_atom(dpy, types, "_NET_WM_WINDOW_TYPE_DIALOG")
             ? 0
             : 1;
}

double alpha_of(Display* dpy, Window w) {
  const auto opacity = cardinals(dpy, w, "_NET_WM_WINDOW_OPACITY", XA_CARDINAL);
  return opacity.empty() ? 1.0 : double(opacity[0] & 0xffffffffUL) / 0xffffffffUL;
}

std::vector<Rect> screens_of(GdkDisplay* display) {
  std::vector<Rect> screens;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    const int s = gdk_monitor_get_scale_factor(m);
    screens.push_back({double(g.x * s), double(g.y * s), double(g.width * s), double(g.height * s)});
  }
  return screens;
}

}  // namespace

bool x11_window_mostly_covered(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = native ? gdk_window_get_display(native) : nullptr;
  if (!display || !GDK_IS_X11_DISPLAY(display) || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(dpy);
  const Window self = GDK_WINDOW_XID(native);
  const unsigned long pid = static_cast<unsigned long>(::getpid());

  // Any client may go away while it is read; its errors are ignored.
  gdk_x11_display_error_trap_push(display);
  const auto stacking = cardinals(dpy, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);  // bottom to top
  std::optional<Rect> own;
  std::vector<StackedWindow> above;
  bool past_self = false;
  for (const unsigned long id : stacking) {
    const auto w = static_cast<Window>(id);
    if (w == self) {
      past_self = true;
      own = frame_of(dpy, root, w);
      continue;
    }
    if (!past_self) continue;
    const auto state = cardinals(dpy, w, "_NET_WM_STATE", XA_ATOM);
    if (has_atom(dpy, state, "_NET_WM_STATE_HIDDEN")) continue;
    const auto frame = frame_of(dpy, root, w);
    if (!frame) continue;
    const auto owner = cardinals(dpy, w, "_NET_WM_PID", XA_CARDINAL);
    above.push_back({*frame, !owner.empty() && owner[0] == pid, layer_of(dpy, w, state), alpha_of(dpy, w)});
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  // Without a stacking list, or not in it, nothing is known to cover it.
  if (!own) return false;
  return panels::mostly_covered(*own, screens_of(display), above);
}

}  // namespace velmar::platform

// The batched compile puts later sources after this one; the X headers'
// short macro names must not reach them.
#undef None
#undef Bool
#undef Status
#undef Success
#undef True
#undef False
#undef Always
#undef CurrentTime
