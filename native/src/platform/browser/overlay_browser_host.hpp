#pragma once
// The browser's views as children of the main window's overlay, laid over
// the interface's own view at rectangles of the window's logical points
// (negative positions included: the overlay places them as asked).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>

#include "browser/browser_host.hpp"
#include "platform/browser/page_view.hpp"

namespace velmar::platform {

class OverlayBrowserHost final : public browser::BrowserHost {
 public:
  // `overlay` is the overlay over the interface (null once the window is
  // gone); `make_controls` builds the controls view, the app's own page.
  using ControlsFactory = std::function<Result<WebKitWebView*, std::string>()>;
  OverlayBrowserHost(std::function<GtkOverlay*()> overlay, ControlsFactory make_controls, PageViewSetup setup);

  void post(std::function<void()> fn) override;
  bool has_main_window() const override { return overlay_() != nullptr; }
  bool has_page() const override { return page_ != nullptr; }
  bool has_controls() const override { return controls_ != nullptr; }
  Result<Ok, std::string> create_page(const browser::Rect& at, const std::string& url,
                                      browser::PageHooks hooks) override;
  Result<Ok, std::string> create_controls(const browser::Rect& at) override;
  void place_page(const browser::Rect& at) override { place(page_, at); }
  void place_controls(const browser::Rect& at) override { place(controls_, at); }
  void set_page_visible(bool visible) override { set_visible(page_, visible); }
  void set_controls_visible(bool visible) override { set_visible(controls_, visible); }
  Result<Ok, std::string> navigate_page(const std::string& url) override;
  Result<Ok, std::string> reload_page() override;
  void run_page_action(browser::PageAction action) override;
  void focus_page() override;
  void focus_main_view() override;
  void focus_controls() override;
  Result<Ok, std::string> evaluate_in_page(const std::string& script, browser::PageAnswer answered) override;
  std::optional<std::string> page_url() const override;
  browser::PageReading read_page() const override;
  std::optional<browser::Point> pointer_position() const override;
  bool main_window_focused() const override;
  void evaluate_in_site(const std::string& script) override;
  void evaluate_in_controls(const std::string& script) override;
  void set_page_muted(bool muted) override;
  void set_page_appearance(browser::Appearance appearance) override;
  void fade_controls(double alpha) override;
  bool page_fullscreen() const override { return page_ && fullscreen_; }
  void redraw_page() override;
  void snapshot_page(browser::SnapshotAnswer taken) override;
  void close_window(const std::string& label) override;

  WebKitWebView* page_view() const { return page_; }
  WebKitWebView* controls_view() const { return controls_; }

 private:
  Result<Ok, std::string> attach(WebKitWebView* view, const browser::Rect& at);
  void place(WebKitWebView* view, const browser::Rect& at);
  static void set_visible(WebKitWebView* view, bool visible);
  static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* out, gpointer self);
  static void on_destroyed(GtkWidget* view, gpointer self);
  static gboolean on_fullscreen(WebKitWebView* view, gpointer self);
  static gboolean on_fullscreen_left(WebKitWebView* view, gpointer self);

  std::function<GtkOverlay*()> overlay_;
  ControlsFactory make_controls_;
  PageViewSetup setup_;
  WebKitWebView* page_ = nullptr;
  WebKitWebView* controls_ = nullptr;
  GtkOverlay* connected_ = nullptr;  // the overlay whose placement signal is ours
  std::map<GtkWidget*, GdkRectangle> rects_;
  // An element of the page is in full screen: the page covers the overlay.
  bool fullscreen_ = false;
};

}  // namespace velmar::platform
