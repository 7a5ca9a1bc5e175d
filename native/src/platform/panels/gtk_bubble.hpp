#pragma once
// The floating bubble on each chosen display: its windows, placement,
// drawing and mouse handling. Everything here runs on the main thread; the
// bridge's calls are posted there.
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "panels/bubble_bridge.hpp"
#include "panels/bubble_menu.hpp"
#include "panels/bubble_feed.hpp"
#include "panels/bubble_settings.hpp"
#include "panels/capture_destinations.hpp"
#include "panels/monitor_source.hpp"

namespace velmar::platform {

struct BubbleHooks {
  // Whether the application's own window is in use, so no bubble is needed.
  std::function<bool()> app_shown;
  // Brings the application's window back (a click on the bubble).
  std::function<void()> restore_app;
  // Whether the application is the active one: only while it is not does
  // the bubble look every second whether the window got covered.
  std::function<bool()> app_active;
  // The display holding the application's window; empty when unknown, and
  // then a window in use keeps every display free of bubbles.
  std::function<std::string()> app_display;
  // Runs `fn` once on the main loop after `ms`; a timeout source when unset.
  std::function<void(unsigned ms, std::function<void()> fn)> after;
};

struct BubbleView;
class TrayPanels;

class GtkBubble : public panels::BubblePanel, public std::enable_shared_from_this<GtkBubble> {
 public:
  static std::shared_ptr<GtkBubble> create(std::shared_ptr<panels::PanelSettings> settings,
                                           std::shared_ptr<panels::MonitorSource> monitors, BubbleHooks hooks);
  ~GtkBubble() override;

  void post_install(panels::BubbleEmit emit) override;
  void post_feed(std::string feed) override;

  // Main thread.
  void install(panels::BubbleEmit emit);
  void set_feed(const std::string& feed);
  // Writes the switch; the bubble follows once the store tells it.
  void set_enabled(bool enabled);
  // Places every display's bubble and shows or hides them.
  void refresh();
  void layout();
  void update_visibility();
  // The application became active or stopped being.
  void app_activity_changed();
  bool coverage_timer_running() const { return timer_ != 0; }
  // The bubble window of a display, or null.
  GtkWidget* window_for(const std::string& key) const;
  // The last feed that was an object; an empty object before the first.
  const Json& feed() const;
  const panels::BubbleFeed& feed_reader() const { return feed_; }
  // The Next list's project filter in effect.
  std::vector<std::string> next_filter() const;
  // The toolbar and tray beside each bubble.
  TrayPanels& trays() { return *trays_; }

  // Called by the views.
  panels::BubbleSettings& settings() { return bubble_; }
  panels::MonitorSource& monitors() { return *monitors_; }
  // Hides every bubble and its panels at once, brings the application back
  // and looks again shortly after, for displays the window did not return to.
  void restore_app();
  void view_dragged_to(const std::string& key, panels::Point origin);
  // Builds the menu afresh from the settings and pops it up at the pointer.
  void show_menu(const std::string& key, const GdkEvent* trigger);
  // The menu while it exists (it is replaced at the next opening), or null.
  GtkWidget* menu() const { return menu_; }
  std::optional<panels::Monitor> monitor_for(const std::string& key);
  // Each display's bubble: its drawn shape (y-up) and whether it shows.
  std::optional<panels::Rect> bubble_disc(const std::string& key) const;
  bool bubble_visible(const std::string& key) const;
  std::vector<std::string> display_keys() const;
  void bubble_moved(const std::string& key);
  void pointer_inside(const std::string& key, bool inside);
  // The pointer on the desktop, y-up.
  std::optional<panels::Point> pointer_location();

  // Called by the tray and the toolbar.
  void open_file(const std::string& path);
  void open_view(const std::string& view);
  void toggle_list();
  void resize_tray(double width, double height);
  void choose_all_projects();
  void toggle_project_filter(const std::string& id);

  // Quick capture: one open at a time, on one display.
  void toggle_capture(const std::string& key);
  // Closes the capture and empties its field; hides nothing.
  void clear_capture();
  // Closes it, hiding a tray that had the focus at once.
  void end_capture();
  void submit_capture(const std::string& text, bool open);
  // The display's tray stopped being the focused window.
  void capture_focus_lost(const std::string& key);
  // Where the next file goes; none for the Inbox.
  const std::optional<panels::CaptureDestination>& destination() const { return target_; }
  void choose_destination(std::optional<panels::CaptureDestination> target);

 private:
  GtkBubble(std::shared_ptr<panels::PanelSettings> settings, std::shared_ptr<panels::MonitorSource> monitors,
            BubbleHooks hooks);
  void emit(const char* kind, const Json& payload);
  // The switch was written, by anyone: the bubbles follow it and the core
  // hears of each real change once.
  void enabled_changed();
  void remember_free_centres_except(const std::string* key);
  std::unique_ptr<BubbleView> make_view(const std::string& key, double side);
  void menu_closed();
  // The displays whose bubble is not needed because the window is in use there.
  std::set<std::string> displays_in_use();
  void update_coverage_timer();
  void hide_bubbles();
  // Runs `fn` once on the main loop after `ms`, through the hooks' clock when set.
  void run_after(unsigned ms, std::function<void()> fn);
  // Displays came, went or changed size: every bubble is placed anew.
  void screens_changed();
  struct MenuEffects;

  std::shared_ptr<panels::PanelSettings> store_;
  panels::BubbleSettings bubble_;
  std::shared_ptr<panels::MonitorSource> monitors_;
  BubbleHooks hooks_;
  panels::BubbleEmit emit_;
  bool installed_ = false;
  bool last_enabled_ = true;
  panels::BubbleFeed feed_;
  std::unique_ptr<TrayPanels> trays_;
  std::map<std::string, std::unique_ptr<BubbleView>> views_;
  guint timer_ = 0;
  // Looks again after a click brought the app back, not yet run: until the
  // last has, the app's window is on its way and no check shows a bubble.
  int looks_pending_ = 0;
  GdkScreen* screen_ = nullptr;
  std::vector<gulong> screen_handlers_;
  panels::BubbleMenu menu_model_;
  GtkWidget* menu_ = nullptr;
  std::string menu_key_;
  std::optional<panels::CaptureDestination> target_;
};

}  // namespace velmar::platform
