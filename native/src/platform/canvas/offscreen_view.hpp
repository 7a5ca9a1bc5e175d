#pragma once
// The offscreen web view that canvas HTML is drawn in: a view in a window
// that is never shown, with a website data store of its own that keeps
// nothing, markup scripts off, and every load that is not a `data:` URL
// refused (navigations in the policy handler, everything else by a content
// filter). Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace velmar::platform {

struct OffscreenView {
  GtkWidget* window = nullptr;  // owns the view
  WebKitWebView* view = nullptr;
};

enum class CanvasScripts {
  None,      // no script at all: a still picture
  OursOnly,  // the page's own scripts never run; ours are evaluated
};

// Calls `ready` with a view of width x height pixels, or with an empty one
// when the load filter could not be made (the view is never made without
// it). `ready` may run before this returns.
void make_offscreen_view(int width, int height, CanvasScripts scripts, std::function<void(OffscreenView)> ready);

// Stops loading and destroys the window with its view.
void release_offscreen_view(OffscreenView& view);

// A picture of the view's surface drawn over opaque black into a new
// width x height image (RGB24), or null.
cairo_surface_t* flatten_snapshot(cairo_surface_t* snapshot, int width, int height);

}  // namespace velmar::platform
