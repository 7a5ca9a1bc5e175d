/*
 * Places two web views, the page and its controls, over the main view in a GtkOverlay and passes
 * the browser's commands on to them. Positions are not applied directly: they are stored in
 * `rects_`, a resize is queued, and the overlay's "get-child-position" handler reads them during
 * layout. The views can be destroyed from outside, so the destroy handler clears the pointers and
 * the commands test them before use. Without a page, navigation, reload and `evaluate_in_page`
 * return an error, while the plain commands do nothing.
 */
#include "platform/browser/overlay_browser_host.hpp"

#include <cmath>

#include "platform/browser/page_looks.hpp"
#include "platform/browser/page_snapshot.hpp"
#include "platform/browser/page_windows.hpp"
#include "platform/main_loop.hpp"

namespace velmar::platform {

namespace {
GdkRectangle to_gdk(const browser::Rect& r) {
  return {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
          static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}
}  // namespace

OverlayBrowserHost::OverlayBrowserHost(std::function<GtkOverlay*()> overlay, ControlsFactory make_controls,
                                       PageViewSetup setup)
    : overlay_(std::move(overlay)), make_controls_(std::move(make_controls)), setup_(std::move(setup)) {}

void OverlayBrowserHost::post(std::function<void()> fn) { post_main(std::move(fn)); }

Result<Ok, std::string> OverlayBrowserHost::attach(WebKitWebView* view, const browser::Rect& at) {
  GtkOverlay* overlay = overlay_();
  if (!overlay) return fail(std::string("the main window has no overlay"));
  // The page and the controls share one overlay, so the handler is connected on the first attach
  // and again only when the overlay is a different one.
  if (connected_ != overlay) {
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(on_child_position), this);
    connected_ = overlay;
  }
  // Stored before the view is added, so the first layout already finds its rectangle. Without an
  // entry the overlay would place the view by its own default rules.
  rects_[GTK_WIDGET(view)] = to_gdk(at);
  g_signal_connect(view, "destroy", G_CALLBACK(on_destroyed), this);
  gtk_overlay_add_overlay(overlay, GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  return Ok{};
}

Result<Ok, std::string> OverlayBrowserHost::create_page(const browser::Rect& at, const std::string& url,
                                                        browser::PageHooks hooks) {
  WebKitWebView* view = new_page_view(setup_, url, std::move(hooks));
  auto attached = attach(view, at);
  if (!attached) {
    // `attach` fails only before the overlay has taken the view, so its reference is still
    // floating. Sinking it and then dropping it destroys the view.
    g_object_ref_sink(view);
    g_object_unref(view);
    return attached;
  }
  page_ = view;
  // The flag can still be set from an earlier page that was destroyed while in full screen.
  fullscreen_ = false;
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_fullscreen), this);
  g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_fullscreen_left), this);
  return Ok{};
}

gboolean OverlayBrowserHost::on_fullscreen(WebKitWebView* view, gpointer self) {
  auto* host = static_cast<OverlayBrowserHost*>(self);
  host->fullscreen_ = true;
  // Above the strip and the rest, as a full-screen element should be.
  if (GtkOverlay* overlay = host->overlay_()) gtk_overlay_reorder_overlay(overlay, GTK_WIDGET(view), -1);
  // Makes the overlay lay out again, so that `on_child_position` is asked anew and answers with
  // the whole area.
  gtk_widget_queue_resize(GTK_WIDGET(view));
  return FALSE;  // the engine makes the window full screen
}

gboolean OverlayBrowserHost::on_fullscreen_left(WebKitWebView* view, gpointer self) {
  auto* host = static_cast<OverlayBrowserHost*>(self);
  host->fullscreen_ = false;
  // Index 0 is the lowest of the overlaid children, so the controls are above the page again, and
  // the page is still above the main view.
  if (GtkOverlay* overlay = host->overlay_()) gtk_overlay_reorder_overlay(overlay, GTK_WIDGET(view), 0);
  gtk_widget_queue_resize(GTK_WIDGET(view));
  return FALSE;
}

Result<Ok, std::string> OverlayBrowserHost::create_controls(const browser::Rect& at) {
  auto made = make_controls_();
  if (!made) return fail(made.error());
  // Returns early on failure, so `controls_` is set only once the view is in the overlay.
  VELMAR_TRY_VOID(attach(*made, at));
  controls_ = *made;
  return Ok{};
}

void OverlayBrowserHost::place(WebKitWebView* view, const browser::Rect& at) {
  if (!view) return;
  // Only records the rectangle; the view moves at the layout queued below. During full screen the
  // new rectangle waits in `rects_` until the page leaves it.
  rects_[GTK_WIDGET(view)] = to_gdk(at);
  gtk_widget_queue_resize(GTK_WIDGET(view));
}

void OverlayBrowserHost::set_visible(WebKitWebView* view, bool visible) {
  if (!view) return;
  if (visible)
    gtk_widget_show(GTK_WIDGET(view));
  else
    gtk_widget_hide(GTK_WIDGET(view));
}

gboolean OverlayBrowserHost::on_child_position(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* out, gpointer self) {
  auto* host = static_cast<OverlayBrowserHost*>(self);
  // Full screen bypasses `rects_` rather than overwriting it, so leaving needs no saved copy: the
  // page returns to the rectangle last placed.
  if (host->fullscreen_ && GTK_WIDGET(host->page_) == child) {
    GtkAllocation all;
    // The size comes from the main view, the overlay's one regular child. The origin is 0, 0
    // because child positions are relative to the overlay.
    gtk_widget_get_allocation(gtk_bin_get_child(GTK_BIN(overlay)), &all);
    *out = {0, 0, all.width, all.height};
    return TRUE;
  }
  auto it = host->rects_.find(child);
  // FALSE leaves a child that was not attached here to the overlay's own placement.
  if (it == host->rects_.end()) return FALSE;
  *out = it->second;
  return TRUE;
}

void OverlayBrowserHost::on_destroyed(GtkWidget* view, gpointer self) {
  // A lost view is made again by the next show.
  auto* host = static_cast<OverlayBrowserHost*>(self);
  // The keys are bare pointers, so an entry left behind could match a later widget created at the
  // same address.
  host->rects_.erase(view);
  if (GTK_WIDGET(host->page_) == view) host->page_ = nullptr;
  if (GTK_WIDGET(host->controls_) == view) host->controls_ = nullptr;
}

Result<Ok, std::string> OverlayBrowserHost::navigate_page(const std::string& url) {
  if (!page_) return fail(std::string("the page view is gone"));
  webkit_web_view_load_uri(page_, url.c_str());
  return Ok{};
}

Result<Ok, std::string> OverlayBrowserHost::reload_page() {
  if (!page_) return fail(std::string("the page view is gone"));
  webkit_web_view_reload(page_);
  return Ok{};
}

void OverlayBrowserHost::run_page_action(browser::PageAction action) {
  if (!page_) return;
  switch (action) {
    case browser::PageAction::GoBack: webkit_web_view_go_back(page_); break;
    case browser::PageAction::GoForward: webkit_web_view_go_forward(page_); break;
    case browser::PageAction::StopLoading: webkit_web_view_stop_loading(page_); break;
  }
}

void OverlayBrowserHost::focus_page() {
  if (page_) gtk_widget_grab_focus(GTK_WIDGET(page_));
}

void OverlayBrowserHost::focus_main_view() {
  GtkOverlay* overlay = overlay_();
  if (!overlay) return;
  // The regular child is the main view; the page and controls were added as overlays and are not
  // returned here.
  if (GtkWidget* main_view = gtk_bin_get_child(GTK_BIN(overlay))) gtk_widget_grab_focus(main_view);
}

void OverlayBrowserHost::focus_controls() {
  if (controls_) gtk_widget_grab_focus(GTK_WIDGET(controls_));
}

Result<Ok, std::string> OverlayBrowserHost::evaluate_in_page(const std::string& script, browser::PageAnswer answered) {
  if (!page_) return fail(std::string("the page view is gone"));
  evaluate_in_page_world(page_, script, std::move(answered));
  return Ok{};
}

std::optional<std::string> OverlayBrowserHost::page_url() const {
  // WebKit has no address for a view that has loaded nothing, which gives the same nullopt as a
  // missing page.
  const char* uri = page_ ? webkit_web_view_get_uri(page_) : nullptr;
  if (!uri) return std::nullopt;
  return std::string(uri);
}

// Without a page the default reading is returned rather than an error.
browser::PageReading OverlayBrowserHost::read_page() const {
  browser::PageReading r;
  if (!page_) return r;
  const char* title = webkit_web_view_get_title(page_);
  r.title = title ? title : "";
  r.can_go_back = webkit_web_view_can_go_back(page_);
  r.can_go_forward = webkit_web_view_can_go_forward(page_);
  r.loading = webkit_web_view_is_loading(page_);
  return r;
}

std::optional<browser::Point> OverlayBrowserHost::pointer_position() const {
  GtkOverlay* overlay = overlay_();
  // Null until the overlay is realized; each step below passes a null on, so one test covers the
  // whole chain.
  GdkWindow* window = overlay ? gtk_widget_get_window(GTK_WIDGET(overlay)) : nullptr;
  GdkSeat* seat = window ? gdk_display_get_default_seat(gdk_window_get_display(window)) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  double x = 0, y = 0;
  gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
  // A widget without a window of its own reports its parent's, and the position is then relative
  // to that. With the overlay at 20, 50, a pointer at 300, 200 becomes 280, 150.
  if (!gtk_widget_get_has_window(GTK_WIDGET(overlay))) {
    GtkAllocation at;
    gtk_widget_get_allocation(GTK_WIDGET(overlay), &at);
    x -= at.x;
    y -= at.y;
  }
  return browser::Point{x, y};
}

// True when the window is the active one, whichever widget inside it has the focus.
bool OverlayBrowserHost::main_window_focused() const {
  GtkOverlay* overlay = overlay_();
  GtkWidget* top = overlay ? gtk_widget_get_toplevel(GTK_WIDGET(overlay)) : nullptr;
  return top && GTK_IS_WINDOW(top) && gtk_window_is_active(GTK_WINDOW(top));
}

// Runs in the page's own script world, where the site's variables are visible, unlike
// `evaluate_in_page`. No callback is passed, so results and script errors are dropped.
void OverlayBrowserHost::evaluate_in_site(const std::string& script) {
  if (page_)
    webkit_web_view_evaluate_javascript(page_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void OverlayBrowserHost::evaluate_in_controls(const std::string& script) {
  if (controls_)
    webkit_web_view_evaluate_javascript(controls_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

void OverlayBrowserHost::set_page_muted(bool muted) {
  if (page_) webkit_web_view_set_is_muted(page_, muted);
}

void OverlayBrowserHost::set_page_appearance(browser::Appearance appearance) {
  if (page_) set_view_appearance(page_, appearance);
}

// Opacity alone does not hide the view: at 0 it still keeps its place and takes input. Hiding is
// left to `set_visible`.
void OverlayBrowserHost::fade_controls(double alpha) {
  if (controls_) gtk_widget_set_opacity(GTK_WIDGET(controls_), alpha);
}

void OverlayBrowserHost::redraw_page() {
  if (!page_) return;
  gtk_widget_queue_draw(GTK_WIDGET(page_));
  // Lays out the whole window again, beyond the redraw of the page itself.
  if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(page_))) gtk_widget_queue_resize(top);
}

void OverlayBrowserHost::snapshot_page(browser::SnapshotAnswer taken) {
  // With no page the callback is answered at once, before this method returns, so callers must be
  // ready for that.
  if (!page_) return taken(std::nullopt);
  snapshot_view(page_, std::move(taken));
}
void OverlayBrowserHost::close_window(const std::string& label) { close_page_window(label); }

}  // namespace velmar::platform
