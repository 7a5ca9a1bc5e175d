// The bubble on a real X server under a window manager, driven with real
// pointer input through XTEST.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "panels/bubble_settings.hpp"
#include "panels/tray_resize.hpp"
#include "panels/bubble_toolbar.hpp"
#include "platform/panels/gdk_monitor_source.hpp"
#include "platform/panels/gtk_bubble.hpp"
#include "platform/panels/tray_panels.hpp"
#include "platform/panels/x11_coverage.hpp"
#include "platform/gtk_pump.hpp"
#include "platform/private_x_suite.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

// The X headers define names (Bool, None) that the suites built beside
// this file use, so the one function needed is declared here.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace velmar::platform {
namespace {

using test::poll_until;
using test::pump_for_a_moment;
using test::pump_until;
using test::run_while_pumping;

class BubbleWindow : public test::PrivateXSuite<1440, 900> {
 protected:
  void TearDown() override {
    bubble_.reset();
    pump_for_a_moment();
  }

  // A bubble of a fresh process with no stored settings: the old store ends
  // (its last rewrite landing) before the file goes, or that rewrite could
  // bring the previous case's place back.
  void start_bubble_afresh() {
    bubble_.reset();
    store_.reset();
    std::filesystem::remove(dir_ / panels::kPanelSettingsFile);
    start_bubble();
  }

  // A bubble of a fresh process's own, on the settings in `dir_`.
  void start_bubble() {
    bubble_.reset();
    // The old process's store ends, and its last rewrite lands, first.
    store_.reset();
    store_ = std::make_shared<panels::PanelSettings>(dir_.path());
    BubbleHooks hooks{[this] { return app_shown_ && app_shown_(); }, [this] { ++restores_; }};
    if (after_) hooks.after = after_;
    bubble_ = GtkBubble::create(store_, make_gdk_monitor_source(), std::move(hooks));
    bubble_->install([this](const char* kind, const char* payload) { reports_.push_back({kind, payload}); });
    key_ = make_gdk_monitor_source()->monitors().at(0).key;
  }

  unsigned long xid() {
    GtkWidget* w = bubble_->window_for(key_);
    if (!w || !gtk_widget_get_realized(w)) return 0;
    return gdk_x11_window_get_xid(gtk_widget_get_window(w));
  }

  // Where the X server shows the window (top-left, y-down), by an outside
  // look; none while it is not yet mapped, when input would go past it.
  std::optional<std::pair<int, int>> server_position() {
    const auto out = test::run_bounded({"xwininfo", "-id", std::to_string(xid())}).out;
    if (out.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
    std::smatch x, y;
    static const std::regex rx(R"(Absolute upper-left X:\s+(-?\d+))"), ry(R"(Absolute upper-left Y:\s+(-?\d+))");
    if (!std::regex_search(out, x, rx) || !std::regex_search(out, y, ry)) return std::nullopt;
    return std::pair{std::stoi(x[1]), std::stoi(y[1])};
  }

  // Waits until the window is shown at `at`; the last position seen otherwise.
  std::optional<std::pair<int, int>> wait_at(std::pair<int, int> at) {
    std::optional<std::pair<int, int>> seen;
    pump_until([&] {
      if (!xid()) return false;
      seen = server_position();
      return seen == at;
    });
    return seen;
  }

  // Runs the main loop until the bubble's window has drawn two frames.
  bool pump_until_painted() {
    GtkWidget* w = bubble_->window_for(key_);
    if (!w || !gtk_widget_get_realized(w)) return false;
    GdkFrameClock* clock = gdk_window_get_frame_clock(gtk_widget_get_window(w));
    const gint64 start = gdk_frame_clock_get_frame_counter(clock);
    gtk_widget_queue_draw(w);
    return pump_until([&] {
      gtk_widget_queue_draw(w);
      return gdk_frame_clock_get_frame_counter(clock) >= start + 2;
    });
  }

  // Where the X server shows a window and how big: x, y, width, height;
  // none while the window manager has yet to map it.
  static std::optional<std::array<int, 4>> server_geometry(GtkWidget* w) {
    if (!w || !gtk_widget_get_realized(w)) return std::nullopt;
    const auto out =
        test::run_bounded({"xwininfo", "-id", std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(w)))}).out;
    if (out.find("Map State: IsViewable") == std::string::npos) return std::nullopt;
    std::array<int, 4> g{};
    static const std::regex fields[] = {std::regex(R"(Absolute upper-left X:\s+(-?\d+))"),
                                        std::regex(R"(Absolute upper-left Y:\s+(-?\d+))"),
                                        std::regex(R"(Width:\s+(\d+))"), std::regex(R"(Height:\s+(\d+))")};
    for (int i = 0; i < 4; ++i) {
      std::smatch m;
      if (!std::regex_search(out, m, fields[i])) return std::nullopt;
      g[std::size_t(i)] = std::stoi(m[1]);
    }
    return g;
  }

  // Waits until `w` is shown with geometry `want`; the last one seen otherwise.
  std::optional<std::array<int, 4>> wait_geometry(const std::function<GtkWidget*()>& w, std::array<int, 4> want) {
    std::optional<std::array<int, 4>> seen;
    pump_until([&] {
      GtkWidget* window = w();
      if (!window || !gtk_widget_get_visible(window)) return false;
      seen = server_geometry(window);
      return seen == want;
    });
    return seen;
  }

  bool click_at(int x, int y) {
    return run_while_pumping(test::pointer_to(x, y, {"click", "1"}));
  }

  std::string stored_centre() {
    return panels::BubbleSettings(*store_).centres()[key_];
  }

  // A press at `from`, a move by (dx, dy) and a release, all at the server.
  bool press_move_release(std::pair<int, int> from, int dx, int dy) {
    return run_while_pumping(test::pointer_to(from.first, from.second,
                                               {"mousedown", "1", "sleep", "0.1", "mousemove_relative", "--sync", "--",
                                                std::to_string(dx), std::to_string(dy), "sleep", "0.1", "mouseup", "1"}));
  }

  test::TempDir dir_;
  std::shared_ptr<panels::PanelSettings> store_;
  std::shared_ptr<GtkBubble> bubble_;
  std::string key_;
  int restores_ = 0;
  // Whether the application's window is in use; none means it is not.
  std::function<bool()> app_shown_;
  std::vector<std::pair<std::string, std::string>> reports_;
  // Stands in for the main loop's timers where a test holds the clock.
  std::function<void(unsigned, std::function<void()>)> after_;
};

// 1440 x 900, no dock: the shape 16 from the right edge, vertically centred.
constexpr std::pair<int, int> kDefaultOrigin{1440 - 76 - 16 + 10, 450 - 38};

TEST_F(BubbleWindow, AppearsAtTheDefaultFreePositionAboveEverythingOnEveryWorkspace) {
  start_bubble();
  EXPECT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
  const auto state = test::run_bounded({"xprop", "-id", std::to_string(xid()), "_NET_WM_STATE"}).out;
  for (const char* atom : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
    EXPECT_NE(state.find(atom), std::string::npos) << atom << " missing from " << state;
  // Sticky: this window manager keeps a window on every workspace by its
  // desktop "all" and leaves the sticky state atom to viewports.
  const auto desktop = test::run_bounded({"xprop", "-id", std::to_string(xid()), "_NET_WM_DESKTOP"}).out;
  EXPECT_NE(desktop.find("= 4294967295"), std::string::npos) << desktop;
  // A click on the bubble must not take the focus from the window in use.
  const auto hints = test::run_bounded({"xprop", "-id", std::to_string(xid()), "WM_HINTS"}).out;
  EXPECT_NE(hints.find("accepts input or input focus: False"), std::string::npos) << hints;
  const auto type = test::run_bounded({"xprop", "-id", std::to_string(xid()), "_NET_WM_WINDOW_TYPE"}).out;
  EXPECT_NE(type.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << type;
}

TEST_F(BubbleWindow, ADragStoresTheCentreAndTheBubbleStaysThereAfterARestart) {
  start_bubble();
  ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
  const std::pair<int, int> centre{kDefaultOrigin.first + 38, kDefaultOrigin.second + 38};
  ASSERT_TRUE(press_move_release(centre, -200, -100));
  const std::pair<int, int> moved{kDefaultOrigin.first - 200, kDefaultOrigin.second - 100};
  ASSERT_TRUE(pump_until([&] { return !stored_centre().empty(); }));
  // y-up: 900 - (450 - 100).
  EXPECT_EQ(stored_centre(), "{1196, 550}");
  EXPECT_EQ(panels::BubbleSettings(*store_).corner(), "free");
  EXPECT_EQ(wait_at(moved), moved);
  EXPECT_EQ(restores_, 0);

  start_bubble();
  EXPECT_EQ(wait_at(moved), moved);
}

TEST_F(BubbleWindow, TwoPointsIsAClickOnTheShapeAndThreeADrag) {
  struct Case {
    const char* name;
    int dx, dy;
    std::pair<int, int> at;  // inside the panel
    int restores;
    bool moves;
  } cases[] = {
      {"two points on the shape", 2, 0, {38, 38}, 1, false},
      {"two points diagonally", 1, 1, {38, 38}, 1, false},
      {"three points", 3, 0, {38, 38}, 0, true},
      {"a click on the transparent corner", 0, 0, {3, 3}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restores_ = 0;
    start_bubble_afresh();
    ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
    ASSERT_TRUE(press_move_release({kDefaultOrigin.first + c.at.first, kDefaultOrigin.second + c.at.second}, c.dx,
                                   c.dy));
    // The release has been handled.
    test::settle_input();
    EXPECT_EQ(restores_, c.restores);
    if (c.moves) {
      EXPECT_EQ(stored_centre(), "{1399, 450}");
      const std::pair<int, int> moved{kDefaultOrigin.first + 3, kDefaultOrigin.second};
      EXPECT_EQ(wait_at(moved), moved);
    } else {
      EXPECT_EQ(stored_centre(), "");
      // A click hides it while the app comes back; it shows again where it was.
      EXPECT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
    }
  }
}

TEST_F(BubbleWindow, SwitchingOffHidesTheBubbleAndReportsOnlyRealChanges) {
  start_bubble();
  ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
  // The page's switch is written off the main thread; the bubble follows
  // it on the main loop.
  std::thread([this] { panels::BubbleSettings(*store_).set_enabled(false); }).join();
  bubble_->set_enabled(false);
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(bubble_->window_for(key_)); }));
  bubble_->set_enabled(true);
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_visible(bubble_->window_for(key_)); }));
  using Reports = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(reports_, (Reports{{"enabled-changed", R"({"enabled":false})"}, {"enabled-changed", R"({"enabled":true})"}}));
}

TEST_F(BubbleWindow, OpeningBringsTheAppBackFirstAndAPayloadThatCannotBeWrittenIsNotSent) {
  std::vector<std::string> order;
  store_ = std::make_shared<panels::PanelSettings>(dir_.path());
  bubble_ = GtkBubble::create(store_, make_gdk_monitor_source(), BubbleHooks{{}, [&] { order.push_back("restore"); }});
  bubble_->install([&](const char* kind, const char* payload) { order.push_back(std::string(kind) + " " + payload); });
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> order;
  } cases[] = {
      {"a view", [&] { bubble_->open_view("planner"); }, {"restore", R"(open-view {"view":"planner"})"}},
      {"a file", [&] { bubble_->open_file("/n/a.md"); }, {"restore", R"(open-file {"path":"/n/a.md"})"}},
      // Not UTF-8: the app still comes back, but nothing is reported.
      {"an unwritable path", [&] { bubble_->open_file("/n/\xff.md"); }, {"restore"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    order.clear();
    EXPECT_NO_THROW(c.act());
    EXPECT_EQ(order, c.order);
  }
}

TEST_F(BubbleWindow, KeepsTheLastFeedThatIsAJsonObjectAndNoneBeforeItExists) {
  store_ = std::make_shared<panels::PanelSettings>(dir_.path());
  bubble_ = GtkBubble::create(store_, make_gdk_monitor_source(), BubbleHooks{});
  bubble_->set_feed(R"({"inbox":[]})");
  EXPECT_EQ(bubble_->feed(), Json::object());
  // Before it exists the switch is only kept, and nothing is reported.
  bubble_->set_enabled(false);
  EXPECT_FALSE(panels::BubbleSettings(*store_).enabled());
  start_bubble();
  EXPECT_EQ(bubble_->window_for(key_) && gtk_widget_get_visible(bubble_->window_for(key_)), false);
  EXPECT_TRUE(reports_.empty());

  const Json first{{"inbox", Json::array({Json{{"path", "/a.md"}}})}};
  struct Case {
    const char* name;
    std::string text;
    Json kept;
  } cases[] = {
      {"an object", first.dump(), first},
      {"not JSON", "{\"inbox\":", first},
      {"an array", "[1,2]", first},
      {"a string", "\"inbox\"", first},
      {"invalid UTF-8", "{\"inbox\":\"\xff\"}", first},
      {"another object", R"({"next":[]})", Json{{"next", Json::array()}}},
  };
  for (const auto& c : cases) {
    bubble_->set_feed(c.text);
    EXPECT_EQ(bubble_->feed(), c.kept) << c.name;
  }
}

TEST_F(BubbleWindow, DrawsWithAlphaOnlyUnderACompositor) {
  for (const bool composited : {false, true}) {
    SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
    const pid_t compositor = composited ? test::spawn_in_group({"xcompmgr"}) : -1;
    if (composited) {
      ASSERT_GT(compositor, 0) << "xcompmgr could not be started";
    }
    GdkScreen* screen = gdk_screen_get_default();
    ASSERT_TRUE(pump_until([&] { return (gdk_screen_is_composited(screen) != FALSE) == composited; }));
    start_bubble();
    ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
    const auto info = test::run_bounded({"xwininfo", "-id", std::to_string(xid())}).out;
    EXPECT_NE(info.find(composited ? "Depth: 32" : "Depth: 24"), std::string::npos) << info;
    // The window system takes the clip when the window is first painted, so
    // it is looked at only once frames have been drawn.
    ASSERT_TRUE(pump_until_painted());
    const auto shape = test::run_bounded({"xwininfo", "-shape", "-id", std::to_string(xid())}).out;
    // Without alpha the margin is cut away down to the drawn shape; with
    // alpha the margin is transparent and holds the shadow.
    EXPECT_NE(shape.find(composited ? "No window shape defined" : "Window shape extents:  56x56+10+10"),
              std::string::npos)
        << shape;
    bubble_.reset();
    test::end_group(compositor);
  }
  GdkScreen* screen = gdk_screen_get_default();
  EXPECT_TRUE(pump_until([&] { return !gdk_screen_is_composited(screen); }));
}

TEST_F(BubbleWindow, ShowsOnceAnotherProgramsWindowMostlyCoversTheInactiveWindow) {
  GtkWindow* main = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(main, "main");
  gtk_window_set_default_size(main, 600, 400);
  gtk_window_move(main, 100, 100);
  gtk_widget_show(GTK_WIDGET(main));
  std::unique_ptr<GtkWidget, decltype(&gtk_widget_destroy)> owned(GTK_WIDGET(main), gtk_widget_destroy);
  // As the application decides it: in use while active, or while not
  // mostly covered by other programs' windows.
  app_shown_ = [main] { return gtk_window_is_active(main) || !x11_window_mostly_covered(main); };
  const auto shown = [&] { return gtk_widget_get_visible(bubble_->window_for(key_)) != FALSE; };
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(main) != FALSE; })) << "the window manager gave no focus";
  start_bubble();
  pump_for_a_moment();
  EXPECT_FALSE(shown()) << "a bubble over the active window";

  // Another program's small window takes the focus but leaves most of the
  // window in view.
  const pid_t small = test::spawn_in_group({"xmessage", "-geometry", "200x100+150+150", "small"});
  ASSERT_GT(small, 0);
  ASSERT_TRUE(pump_until([&] { return !gtk_window_is_active(main); }));
  bubble_->update_visibility();
  EXPECT_FALSE(shown()) << "a bubble although the window is mostly in view";
  EXPECT_FALSE(x11_window_mostly_covered(main));
  test::end_group(small);

  // One that covers it all: the bubble comes with the next visibility check.
  const pid_t cover = test::spawn_in_group({"xmessage", "-geometry", "1100x760+0+0", "cover"});
  ASSERT_GT(cover, 0);
  EXPECT_TRUE(pump_until(shown)) << "no bubble over the covered window";
  EXPECT_TRUE(x11_window_mostly_covered(main));
  test::end_group(cover);
  // Uncovered again: it goes, whether or not the window got the focus back.
  EXPECT_TRUE(pump_until([&] { return !shown(); }));
}

TEST_F(BubbleWindow, ARightClickOpensTheMenuAndChoosingASizeResizesTheBubbleAndStoresIt) {
  start_bubble();
  ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
  ASSERT_TRUE(run_while_pumping(test::pointer_to(kDefaultOrigin.first + 38, kDefaultOrigin.second + 38, {"click", "3"})));
  const auto menu_shown = [&] { return bubble_->menu() && gtk_widget_get_mapped(bubble_->menu()); };
  ASSERT_TRUE(pump_until(menu_shown)) << "no menu after a right click";
  EXPECT_EQ(restores_, 0);
  // Size, into its submenu (Small), down to Large.
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "--delay", "100", "Down", "Right", "Down", "Down", "Return"}));
  EXPECT_TRUE(pump_until([&] { return panels::BubbleSettings(*store_).size() == 72; }))
      << "the stored size is " << panels::BubbleSettings(*store_).size();
  EXPECT_TRUE(pump_until([&] { return !menu_shown(); }));
  // A larger bubble around the same centre: 92 wide, 8 further up and left.
  const std::pair<int, int> grown{kDefaultOrigin.first - 8, kDefaultOrigin.second - 8};
  EXPECT_EQ(wait_at(grown), grown);
  std::string info;
  EXPECT_TRUE(pump_until([&] {
    info = test::run_bounded({"xwininfo", "-id", std::to_string(xid())}).out;
    return info.find("Width: 92") != std::string::npos;
  })) << info;
  EXPECT_EQ(stored_centre(), "{1396, 450}");

  // A Control-click opens the menu too, and the release after it is no
  // click. The pointer still rests on the bubble's centre.
  ASSERT_TRUE(run_while_pumping({"xdotool", "keydown", "Control_L", "click", "1", "keyup", "Control_L"}));
  EXPECT_TRUE(pump_until(menu_shown)) << "no menu after a Control-click";
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "Escape"}));
  EXPECT_TRUE(pump_until([&] { return !menu_shown(); }));
  EXPECT_EQ(restores_, 0);
}

// A menu opened in the middle of a press takes the pointer, so the left
// button's release never reaches the bubble: the press must end with the
// grab, or the bubble would wait for it and follow no setting any more.
TEST_F(BubbleWindow, APressCutOffByTheMenuEndsWithoutAClickAndTheBubbleFollowsItsSettingsAgain) {
  struct Case {
    const char* name;
    int dx;  // moved before the menu opens; one point is no drag
    bool release_in_menu;  // the button comes up while the menu shows
    std::string centre;  // stored afterwards
  } cases[] = {
      {"held still, released after the menu", 1, false, ""},
      {"held still, released in the menu", 1, true, ""},
      {"dragged, released in the menu", -40, true, "{1356, 450}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restores_ = 0;
    start_bubble_afresh();
    ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
    const std::string x = std::to_string(kDefaultOrigin.first + 38), y = std::to_string(kDefaultOrigin.second + 38);
    ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", x, y, "mousedown", "1", "sleep", "0.1",
                                   "mousemove_relative", "--sync", "--", std::to_string(c.dx), "0", "sleep", "0.1",
                                   "click", "3"}));
    const auto menu_shown = [&] { return bubble_->menu() && gtk_widget_get_mapped(bubble_->menu()); };
    ASSERT_TRUE(pump_until(menu_shown)) << "no menu after the right click";
    if (c.release_in_menu)
      ASSERT_TRUE(run_while_pumping({"xdotool", "mouseup", "1", "sleep", "0.1", "key", "Escape"}));
    else
      ASSERT_TRUE(run_while_pumping({"xdotool", "key", "Escape", "sleep", "0.1", "mouseup", "1"}));
    ASSERT_TRUE(pump_until([&] { return !menu_shown(); }));
    test::settle_input();
    EXPECT_EQ(restores_, 0);
    EXPECT_EQ(stored_centre(), c.centre);
    bubble_->set_enabled(false);
    EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(bubble_->window_for(key_)); }))
        << "the switched-off bubble is still shown";
    bubble_->set_enabled(true);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_visible(bubble_->window_for(key_)); }));
  }
}

TEST_F(BubbleWindow, MenuItemsChosenByKeyboardDoWhatTheySay) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // from the menu just opened, nothing selected
    std::function<bool()> done;
    std::function<void()> check;
  };
  const auto file = [&] { return dir_ / panels::kPanelSettingsFile; };
  Case cases[] = {
      {"Show Velmar, the last item", {"Up", "Return"}, [&] { return restores_ == 1; }, [] {}},
      {"Turn Off Bubble, above it",
       {"Up", "Up", "Return"},
       [&] { return !reports_.empty(); },
       [&] {
         EXPECT_FALSE(panels::BubbleSettings(*store_).enabled());
         EXPECT_EQ(reports_, (std::vector<std::pair<std::string, std::string>>{
                                 {"enabled-changed", R"({"enabled":false})"}}));
         EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(bubble_->window_for(key_)); }));
       }},
      // Above Turn Off lie a separator and the greyed recordings item, which
      // the keyboard passes over: the next one up is Lists.
      {"Lists, passing over the greyed item", {"Up", "Up", "Up", "Right", "Return"},
       [&] { return store_->get("VelmarBubbleShowInbox") == false; }, [] {}},
      {"Shape, Squircle", {"Down", "Down", "Right", "Down", "Return"},
       [&] { return panels::BubbleSettings(*store_).shape() == "squircle"; }, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restores_ = 0;
    reports_.clear();
    start_bubble_afresh();
    ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
    ASSERT_TRUE(run_while_pumping(
        test::pointer_to(kDefaultOrigin.first + 38, kDefaultOrigin.second + 38, {"click", "3"})));
    ASSERT_TRUE(pump_until([&] { return bubble_->menu() && gtk_widget_get_mapped(bubble_->menu()); }));
    std::vector<std::string> args{"xdotool", "key", "--delay", "100"};
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    ASSERT_TRUE(run_while_pumping(args));
    EXPECT_TRUE(pump_until(c.done));
    c.check();
    // Away again, so that the next case's click is a move onto the bubble.
    ASSERT_TRUE(run_while_pumping(test::pointer_to(5, 5)));
  }

  // The only display's item, when chosen, changes and writes nothing.
  start_bubble_afresh();
  ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
  ASSERT_TRUE(run_while_pumping(test::pointer_to(kDefaultOrigin.first + 38, kDefaultOrigin.second + 38, {"click", "3"})));
  ASSERT_TRUE(pump_until([&] { return bubble_->menu() && gtk_widget_get_mapped(bubble_->menu()); }));
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "--delay", "100", "Down", "Down", "Down", "Down", "Right", "Down",
                                 "Return"}));
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(bubble_->menu()); }));
  pump_for_a_moment();
  ASSERT_TRUE(store_->flush(std::chrono::seconds(2)));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(gtk_widget_get_visible(bubble_->window_for(key_)));
  ASSERT_TRUE(run_while_pumping(test::pointer_to(5, 5)));
}

// Two displays side by side on the one screen of the private server.
class HalvesMonitorSource : public panels::MonitorSource {
 public:
  std::vector<panels::Monitor> monitors() override {
    return {{"L", {0, 0, 720, 900}, {0, 0, 720, 900}, true, "Left"},
            {"R", {720, 0, 720, 900}, {720, 0, 720, 900}, false, "Right"}};
  }
  double desktop_height() override { return 900; }
};

TEST_F(BubbleWindow, EachDisplaysBubbleFollowsWhetherTheWindowIsInUseThere) {
  struct Case {
    const char* name;
    bool in_use;
    std::string display;  // where the window is; empty: unknown
    bool hide_everywhere;
    bool left, right;
  } cases[] = {
      {"not in use: both", false, "L", false, true, true},
      {"in use on the left: the right one", true, "L", false, false, true},
      {"in use on the right: the left one", true, "R", false, true, false},
      {"hidden everywhere while in use", true, "L", true, false, false},
      {"hidden everywhere but not in use", false, "L", true, true, true},
      {"in use somewhere unknown: none", true, "", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bubble_.reset();
    store_.reset();
    std::filesystem::remove(dir_ / panels::kPanelSettingsFile);
    store_ = std::make_shared<panels::PanelSettings>(dir_.path());
    store_->set("VelmarBubbleHideEverywhere", c.hide_everywhere);
    BubbleHooks hooks{[&] { return c.in_use; }, [] {}, [] { return false; }, [&] { return c.display; }};
    bubble_ = GtkBubble::create(store_, std::make_shared<HalvesMonitorSource>(), std::move(hooks));
    bubble_->install([](const char*, const char*) {});
    const auto shown = [&](const char* key) {
      GtkWidget* w = bubble_->window_for(key);
      return w && gtk_widget_get_visible(w);
    };
    EXPECT_EQ(shown("L"), c.left);
    EXPECT_EQ(shown("R"), c.right);
  }
}

TEST_F(BubbleWindow, LooksForCoverageEverySecondOnlyWhileTheAppIsInactiveAndTheBubbleOn) {
  bool active = true;
  store_ = std::make_shared<panels::PanelSettings>(dir_.path());
  BubbleHooks hooks{[&] { return active; }, [] {}, [&] { return active; }, {}};
  bubble_ = GtkBubble::create(store_, make_gdk_monitor_source(), std::move(hooks));
  bubble_->install([](const char*, const char*) {});
  EXPECT_FALSE(bubble_->coverage_timer_running()) << "installed while active";
  struct Case {
    const char* name;
    bool active, enabled, running;
  } cases[] = {
      {"the app goes inactive", false, true, true},
      {"the bubble is switched off", false, false, false},
      {"switched on again", false, true, true},
      {"the app is active again", true, true, false},
      {"active and off", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    active = c.active;
    if (panels::BubbleSettings(*store_).enabled() != c.enabled) bubble_->set_enabled(c.enabled);
    bubble_->app_activity_changed();
    EXPECT_TRUE(pump_until([&] { return bubble_->coverage_timer_running() == c.running; }));
  }
}


// A feed whose lists are longer than the tray's stored maximum of 300.
Json long_feed() {
  Json inbox = Json::array(), next = Json::array();
  for (int i = 0; i < 6; ++i) inbox.push_back({{"path", "/notes/in-" + std::to_string(i) + ".md"}, {"title", "In"}});
  for (int i = 0; i < 6; ++i)
    next.push_back({{"path", "/notes/next-" + std::to_string(i) + ".md"}, {"title", "Next"}, {"context", "Group"}});
  return {{"ready", true}, {"inbox", inbox}, {"next", next}};
}

class TrayWindow : public BubbleWindow {
 protected:
  static std::string active_window() {
    const auto r = test::run_bounded({"xdotool", "getactivewindow"});
    return r.out.substr(0, r.out.find('\n'));
  }
  // The bubble's disc at (1300, 500) y-up on the 1440 x 900 display, as in
  // the layout's worked example, with the lists open and at most 300 tall.
  void start_beside_example_disc() {
    panels::PanelSettings seed(dir_.path());
    seed.set(panels::bubble_keys::kCenters, Json{{make_gdk_monitor_source()->monitors().at(0).key, "{1328, 528}"}});
    seed.set(panels::bubble_keys::kTrayHeight, 300);
  }
  GtkWidget* tray() { return bubble_->trays().tray_window(key_); }
  GtkWidget* toolbar() { return bubble_->trays().toolbar_window(key_); }
};

// Y-up frames of the worked example, in X's top-left coordinates on a
// 900-high desktop.
constexpr std::array<int, 4> kExampleToolbar{1198, 900 - 446 - 60, 172, 60};
constexpr std::array<int, 4> kExampleTray{1036, 900 - 118 - 348, 344, 348};

TEST_F(TrayWindow, HoverShowsTheToolbarAndOpenListsShowTheTrayBesideTheBubbleWithTheFedLists) {
  start_beside_example_disc();
  start_bubble();
  ASSERT_EQ(wait_at({1290, 900 - 490 - 76}), std::pair(1290, 900 - 490 - 76));
  EXPECT_EQ(toolbar(), nullptr);
  // The pointer on the bubble brings its toolbar up.
  ASSERT_TRUE(run_while_pumping(test::pointer_to(1328, 372)));
  EXPECT_EQ(wait_geometry([&] { return toolbar(); }, kExampleToolbar), kExampleToolbar);
  EXPECT_EQ(tray(), nullptr);

  bubble_->set_feed(long_feed().dump());
  const pid_t other = test::spawn_in_group({"xmessage", "-geometry", "200x100+100+100", "in use"});
  ASSERT_GT(other, 0);
  std::string in_use;
  ASSERT_TRUE(pump_until([&] { return !(in_use = active_window()).empty(); })) << "the window manager gave no focus";
  // The toolbar's list button.
  bubble_->toggle_list();
  EXPECT_EQ(wait_geometry([&] { return tray(); }, kExampleTray), kExampleTray);
  const auto* items = bubble_->trays().tray_items(key_);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->front().text, "INBOX");
  EXPECT_EQ(items->front().detail, "6");
  const auto next = std::ranges::find_if(*items, [](const auto& i) { return i.text == "NEXT"; });
  ASSERT_NE(next, items->end());
  EXPECT_EQ(next->detail, "6");
  const auto state = test::run_bounded(
      {"xprop", "-id", std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(tray()))), "_NET_WM_STATE"}).out;
  EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
  // Appearing, it takes no focus from the window in use.
  for (int i = 0; i < 20; ++i) pump_for_a_moment();
  EXPECT_EQ(active_window(), in_use);
  test::end_group(other);

  // Away from the bubble the toolbar stays, since the open tray wants it.
  ASSERT_TRUE(run_while_pumping(test::pointer_to(100, 100)));
  bubble_->trays().hover_timer_fired(key_);
  EXPECT_TRUE(gtk_widget_get_visible(toolbar()));
  // Closed lists take the tray away, and the toolbar with it once the
  // pointer has left.
  bubble_->toggle_list();
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(tray()) && !gtk_widget_get_visible(toolbar()); }));
}

TEST_F(TrayWindow, AClickOnAFileRowBringsTheAppBackAndReportsOpenFile) {
  start_beside_example_disc();
  panels::PanelSettings(dir_.path()).set(panels::bubble_keys::kListOpen, true);
  start_bubble();
  bubble_->set_feed(long_feed().dump());
  ASSERT_EQ(wait_geometry([&] { return tray(); }, kExampleTray), kExampleTray);
  const auto& row = bubble_->trays().tray_items(key_)->at(2);  // the second Inbox entry
  ASSERT_EQ(row.kind, panels::TrayItemKind::file);
  // The card's top is 14 into the window; the list starts there.
  const int y = kExampleTray[1] + 14 + int(row.frame.y + row.frame.height / 2);
  const int x = kExampleTray[0] + 24 + 100;
  ASSERT_TRUE(click_at(x, y));
  ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }));
  using Reports = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(reports_, (Reports{{"open-file", R"({"path":"/notes/in-1.md"})"}}));
  EXPECT_EQ(restores_, 1);
  // A press on one row released on another opens nothing.
  ASSERT_TRUE(press_move_release({x, y + 1}, 0, 60));
  pump_for_a_moment();
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(TrayWindow, DraggingTheFreeEdgesStoresTheClampedSizeAndItSurvivesARestart) {
  start_beside_example_disc();
  panels::PanelSettings(dir_.path()).set(panels::bubble_keys::kListOpen, true);
  start_bubble();
  bubble_->set_feed(long_feed().dump());
  ASSERT_EQ(wait_geometry([&] { return tray(); }, kExampleTray), kExampleTray);
  // Right-aligned below its bubble: the left and bottom edges are free.
  const int left = kExampleTray[0] + 24, top = kExampleTray[1] + 14, bottom = top + 300;
  ASSERT_TRUE(press_move_release({left + 3, top + 150}, -40, 0));
  ASSERT_TRUE(pump_until([&] { return store_->get(panels::bubble_keys::kTrayWidth) == 336; }))
      << store_->get(panels::bubble_keys::kTrayWidth);
  // The width grows to the left: the right edge stays beside the bubble.
  const std::array<int, 4> wider{kExampleTray[0] - 40, kExampleTray[1], 344 + 40, 348};
  EXPECT_EQ(wait_geometry([&] { return tray(); }, wider), wider);
  ASSERT_TRUE(press_move_release({left - 40 + 150, bottom - 3}, 0, 30));
  ASSERT_TRUE(pump_until([&] { return store_->get(panels::bubble_keys::kTrayHeight) == 330; }))
      << store_->get(panels::bubble_keys::kTrayHeight);
  const std::array<int, 4> taller{kExampleTray[0] - 40, kExampleTray[1], 384, 378};
  EXPECT_EQ(wait_geometry([&] { return tray(); }, taller), taller);
  // Far past the widest: stored as 600.
  ASSERT_TRUE(press_move_release({left - 40 + 3, top + 150}, -600, 0));
  ASSERT_TRUE(pump_until([&] { return store_->get(panels::bubble_keys::kTrayWidth) == 600; }))
      << store_->get(panels::bubble_keys::kTrayWidth);
  EXPECT_TRUE(reports_.empty());

  start_bubble();
  bubble_->set_feed(long_feed().dump());
  const std::array<int, 4> restarted{1356 - 600 - 24, kExampleTray[1], 648, 378};
  EXPECT_EQ(wait_geometry([&] { return tray(); }, restarted), restarted);
}

TEST_F(TrayWindow, TheChipsMenuFiltersTheNextListByProjectAndStoresTheChoice) {
  start_beside_example_disc();
  panels::PanelSettings(dir_.path()).set(panels::bubble_keys::kListOpen, true);
  start_bubble();
  Json feed = long_feed();
  feed["projects"] = {{{"id", "a"}, {"name", "Alpha"}}, {{"id", "b"}, {"name", "Beta"}}};
  feed["next"][1]["projectIds"] = {"a"};
  bubble_->set_feed(feed.dump());
  ASSERT_EQ(wait_geometry([&] { return tray(); }, kExampleTray), kExampleTray);
  const auto next_heading = [&] {
    const auto* items = bubble_->trays().tray_items(key_);
    return *std::ranges::find_if(*items, [](const auto& i) { return i.text == "NEXT"; });
  };
  const auto chip = next_heading().chip_rect;
  ASSERT_GT(chip.width, 0);
  ASSERT_TRUE(click_at(kExampleTray[0] + 24 + int(chip.x + chip.width / 2),
                       kExampleTray[1] + 14 + int(chip.y + chip.height / 2)));
  // The menu holds "All Projects", a separator, Alpha and Beta; the keys
  // walk it past the separator.
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "Down", "Down", "Return"}));
  ASSERT_TRUE(pump_until([&] { return store_->get(panels::bubble_keys::kNextProjects) == Json{"a"}; }))
      << store_->get(panels::bubble_keys::kNextProjects);
  EXPECT_TRUE(pump_until([&] { return next_heading().detail == "1"; })) << next_heading().detail;
  EXPECT_EQ(bubble_->next_filter(), std::vector<std::string>{"a"});

  // Restarted, the choice holds.
  start_bubble();
  bubble_->set_feed(feed.dump());
  ASSERT_TRUE(pump_until([&] { return tray() && gtk_widget_get_visible(tray()); }));
  EXPECT_EQ(next_heading().detail, "1");
}

// The private server's one display, under a name the test can change, as
// when a display is unplugged and another takes its place.
class RenamedMonitorSource : public panels::MonitorSource {
 public:
  std::vector<panels::Monitor> monitors() override {
    auto all = real_->monitors();
    all.at(0).key = key;
    return all;
  }
  double desktop_height() override { return real_->desktop_height(); }
  std::string key = "first";

 private:
  std::shared_ptr<panels::MonitorSource> real_ = make_gdk_monitor_source();
};

// A shown menu whose accessible name is `name`, or null.
GtkWidget* shown_menu(const char* name) {
  GList* all = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = all; l && !found; l = l->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(child) &&
        g_strcmp0(atk_object_get_name(gtk_widget_get_accessible(child)), name) == 0)
      found = child;
  }
  g_list_free(all);
  return found;
}

TEST_F(BubbleWindow, AChangeOfDisplaysMovesTheBubbleToTheDisplaysNowConnected) {
  store_ = std::make_shared<panels::PanelSettings>(dir_.path());
  auto displays = std::make_shared<RenamedMonitorSource>();
  bubble_ = GtkBubble::create(store_, displays, BubbleHooks{[] { return false; }, [] {}});
  bubble_->install([](const char*, const char*) {});
  ASSERT_NE(bubble_->window_for("first"), nullptr);
  // Unplugged, and another display in its place: the window system says
  // so, and nothing else happens meanwhile.
  displays->key = "second";
  g_signal_emit_by_name(gdk_screen_get_default(), "monitors-changed");
  EXPECT_EQ(bubble_->window_for("first"), nullptr);
  EXPECT_TRUE(bubble_->bubble_visible("second"));
}

TEST_F(TrayWindow, TheProjectsMenuEndsWithItsTrayWhenTheDisplayGoesAway) {
  store_ = std::make_shared<panels::PanelSettings>(dir_.path());
  store_->set(panels::bubble_keys::kCenters, Json{{"first", "{1328, 528}"}});
  store_->set(panels::bubble_keys::kTrayHeight, 300);
  store_->set(panels::bubble_keys::kListOpen, true);
  auto displays = std::make_shared<RenamedMonitorSource>();
  bubble_ = GtkBubble::create(store_, displays, BubbleHooks{[] { return false; }, [this] { ++restores_; }});
  bubble_->install([this](const char* kind, const char* payload) { reports_.push_back({kind, payload}); });
  key_ = "first";
  Json feed = long_feed();
  feed["projects"] = {{{"id", "a"}, {"name", "Alpha"}}};
  bubble_->set_feed(feed.dump());
  ASSERT_EQ(wait_geometry([&] { return tray(); }, kExampleTray), kExampleTray);
  const auto* items = bubble_->trays().tray_items(key_);
  const auto chip = std::ranges::find_if(*items, [](const auto& i) { return i.text == "NEXT"; })->chip_rect;
  // Away first: a synced move to where the pointer already rests never ends.
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "5", "5"}));
  ASSERT_TRUE(click_at(kExampleTray[0] + 24 + int(chip.x + chip.width / 2),
                       kExampleTray[1] + 14 + int(chip.y + chip.height / 2)));
  ASSERT_TRUE(pump_until([] { return shown_menu("Projects") != nullptr; })) << "the chip opened no menu";

  // The display goes while the menu is open: its tray ends, and the menu
  // with it, so nothing chosen or closed later reaches the tray that is gone.
  displays->key = "second";
  bubble_->refresh();
  EXPECT_EQ(bubble_->trays().tray_window("first"), nullptr);
  EXPECT_TRUE(pump_until([] { return shown_menu("Projects") == nullptr; })) << "the menu outlived its tray";
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "Escape"}));
  pump_for_a_moment();
  EXPECT_EQ(store_->get(panels::bubble_keys::kNextProjects), nullptr);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(TrayWindow, TheToolbarStaysWhileThePointerTravelsToItAndGoesAfterTheHoverDelay) {
  start_beside_example_disc();
  start_bubble();
  ASSERT_EQ(wait_at({1290, 900 - 490 - 76}), std::pair(1290, 900 - 490 - 76));
  ASSERT_TRUE(run_while_pumping(test::pointer_to(1328, 372)));
  ASSERT_EQ(wait_geometry([&] { return toolbar(); }, kExampleToolbar), kExampleToolbar);
  // From the bubble into its toolbar: the bubble's hover-out check finds
  // the pointer on the toolbar and keeps it.
  ASSERT_TRUE(run_while_pumping(test::pointer_to(1284, 424)));
  pump_for_a_moment();
  bubble_->trays().hover_timer_fired(key_);
  EXPECT_TRUE(gtk_widget_get_visible(toolbar()));
  // Away from both, it goes once the delay has passed.
  ASSERT_TRUE(run_while_pumping(test::pointer_to(100, 100)));
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(toolbar()); }));
  EXPECT_EQ(tray(), nullptr);
}

TEST_F(TrayWindow, FadesOnlyUnderACompositorAndAShowOvertakingAHideKeepsTheTrayUp) {
  for (const bool composited : {false, true}) {
    SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
    const pid_t compositor = composited ? test::spawn_in_group({"xcompmgr"}) : -1;
    if (composited) {
      ASSERT_GT(compositor, 0) << "xcompmgr could not be started";
    }
    GdkScreen* screen = gdk_screen_get_default();
    ASSERT_TRUE(pump_until([&] { return (gdk_screen_is_composited(screen) != FALSE) == composited; }));
    start_beside_example_disc();
    panels::PanelSettings(dir_.path()).set(panels::bubble_keys::kListOpen, true);
    start_bubble();
    ASSERT_TRUE(pump_until([&] { return tray() && gtk_widget_get_visible(tray()); }));
    // Without alpha there is no fade: shown is fully shown at once.
    if (!composited) {
      EXPECT_EQ(gtk_widget_get_opacity(tray()), 1);
    }
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_opacity(tray()) == 1; }));
    // Closed and opened again at once: the hide's end finds it wanted.
    panels::BubbleSettings(*store_).toggle_list();
    bubble_->refresh();
    if (!composited) {
      EXPECT_FALSE(gtk_widget_get_visible(tray()));
    }
    panels::BubbleSettings(*store_).toggle_list();
    bubble_->refresh();
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_opacity(tray()) == 1; }));
    for (int i = 0; i < 20; ++i) pump_for_a_moment();
    EXPECT_TRUE(gtk_widget_get_visible(tray()));
    bubble_.reset();
    test::end_group(compositor);
  }
  GdkScreen* screen = gdk_screen_get_default();
  EXPECT_TRUE(pump_until([&] { return !gdk_screen_is_composited(screen); }));
}

// While an edge is dragged its highlight holds wherever the pointer goes;
// released, the highlight follows the pointer again.
TEST_F(TrayWindow, TheDraggedEdgeStaysHighlightedUntilTheRelease) {
  using namespace panels::tray_edge;
  start_beside_example_disc();
  panels::PanelSettings(dir_.path()).set(panels::bubble_keys::kListOpen, true);
  start_bubble();
  bubble_->set_feed(long_feed().dump());
  ASSERT_EQ(wait_geometry([&] { return tray(); }, kExampleTray), kExampleTray);
  const auto highlight = [&] { return bubble_->trays().resize_highlight(key_); };
  const int left = kExampleTray[0] + 24, top = kExampleTray[1] + 14;
  const auto move = [&](int x, int y) {
    return run_while_pumping(test::pointer_to(x, y));
  };
  // Right-aligned below its bubble: the bottom-left corner offers both
  // (inside the card's rounding, which is all a shaped window takes).
  ASSERT_TRUE(move(left + 6, top + 294));
  EXPECT_TRUE(pump_until([&] { return highlight() == (kLeft | kFree); })) << highlight();
  ASSERT_TRUE(move(left + 3, top + 150));
  EXPECT_TRUE(pump_until([&] { return highlight() == kLeft; })) << highlight();
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousedown", "1"}));
  // The held edge follows the pointer until the tray is at its narrowest.
  // Well past that point the release lands far into the list, where no
  // edge is hovered; short of it the pointer would still be on the edge.
  const int narrowest_edge = kExampleTray[0] + kExampleTray[2] - 24 - int(panels::kTrayMinWidth);
  const int far_in = narrowest_edge + 60;
  ASSERT_TRUE(move(far_in, top + 100));
  pump_for_a_moment();
  EXPECT_EQ(highlight(), kLeft);
  // Off the tray altogether.
  ASSERT_TRUE(move(300, 300));
  pump_for_a_moment();
  EXPECT_EQ(highlight(), kLeft);
  ASSERT_TRUE(move(far_in, top + 100));
  ASSERT_TRUE(run_while_pumping({"xdotool", "mouseup", "1"}));
  EXPECT_TRUE(pump_until([&] { return highlight() == 0; })) << highlight();
  EXPECT_EQ(store_->get(panels::bubble_keys::kTrayWidth), panels::kTrayMinWidth);
  EXPECT_TRUE(reports_.empty());
}

// A tray that goes while an edge is held never sees that button come up.
// Shown again, the pointer merely passing over it must not resize it.
TEST_F(TrayWindow, ADragCutShortByTheTrayHidingEndsWithTheButton) {
  using namespace panels::tray_edge;
  start_beside_example_disc();
  panels::PanelSettings(dir_.path()).set(panels::bubble_keys::kListOpen, true);
  start_bubble();
  bubble_->set_feed(long_feed().dump());
  ASSERT_EQ(wait_geometry([&] { return tray(); }, kExampleTray), kExampleTray);
  const auto highlight = [&] { return bubble_->trays().resize_highlight(key_); };
  const auto set_lists = [&](bool open) {
    if (panels::BubbleSettings(*store_).list_open() != open) panels::BubbleSettings(*store_).toggle_list();
    bubble_->refresh();
  };
  const int left = kExampleTray[0] + 24, top = kExampleTray[1] + 14;
  ASSERT_TRUE(run_while_pumping(
      {"xdotool", "mousemove", "--sync", std::to_string(left + 3), std::to_string(top + 150), "mousedown", "1",
       "mousemove_relative", "--sync", "--", "-4", "0"}));
  // The drag is under way: four points out on the left, four wider.
  ASSERT_TRUE(pump_until([&] { return store_->get(panels::bubble_keys::kTrayWidth) == 300; }))
      << store_->get(panels::bubble_keys::kTrayWidth);
  set_lists(false);
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(tray()); }));
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", "100", "100", "mouseup", "1"}));
  set_lists(true);
  const std::array<int, 4> wider{kExampleTray[0] - 4, kExampleTray[1], 348, 348};
  ASSERT_EQ(wait_geometry([&] { return tray(); }, wider), wider);
  // Over the list, then onto the free bottom edge, with no button held:
  // a hover, not a drag.
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", std::to_string(left + 150),
                                 std::to_string(top + 150), "mousemove", "--sync", std::to_string(left + 150),
                                 std::to_string(top + 297)}));
  for (int i = 0; i < 20; ++i) pump_for_a_moment();
  EXPECT_NE(highlight(), kLeft);
  EXPECT_EQ(store_->get(panels::bubble_keys::kTrayWidth), 300);
  EXPECT_EQ(store_->get(panels::bubble_keys::kTrayHeight), 300);
}

// Capture open with the lists closed: the tray holds only the capture
// area, and Escape typed in it ends the capture.
TEST_F(TrayWindow, OpenCaptureAloneShowsAShortTrayAndEscapeThereEndsIt) {
  start_beside_example_disc();
  start_bubble();
  ASSERT_EQ(wait_at({1290, 900 - 490 - 76}), std::pair(1290, 900 - 490 - 76));
  int ended = 0;
  bubble_->trays().on_end_capture([&] { ++ended; });
  bubble_->trays().set_capture_key(key_);
  // The card is the capture area's 86 points, below the toolbar row at 460.
  const std::array<int, 4> short_tray{1036, 900 - (460 - 8 - 86 - 34) - 134, 344, 134};
  EXPECT_EQ(wait_geometry([&] { return tray(); }, short_tray), short_tray);
  EXPECT_EQ(wait_geometry([&] { return toolbar(); }, kExampleToolbar), kExampleToolbar);
  const GdkRectangle area = bubble_->trays().capture_area(key_);
  EXPECT_EQ((std::array{area.x, area.y, area.width, area.height}), (std::array{24, 14, 296, 86}));
  EXPECT_EQ(ended, 0);
  ASSERT_TRUE(click_at(short_tray[0] + 24 + 148, short_tray[1] + 14 + 43));
  ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(tray())) != FALSE; }))
      << "the tray took no focus from the click";
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "Escape"}));
  EXPECT_TRUE(pump_until([&] { return ended == 1; })) << ended;
  EXPECT_TRUE(reports_.empty());
}

// Closed again while it is still fading in, the tray fades out from where
// it had got to: it never flashes up to full strength on its way out.
TEST_F(TrayWindow, AHideDuringTheFadeInFadesOutFromTheOpacityReached) {
  const pid_t compositor = test::spawn_in_group({"xcompmgr"});
  ASSERT_GT(compositor, 0) << "xcompmgr could not be started";
  GdkScreen* screen = gdk_screen_get_default();
  ASSERT_TRUE(pump_until([&] { return gdk_screen_is_composited(screen) != FALSE; }));
  start_beside_example_disc();
  panels::PanelSettings(dir_.path()).set(panels::bubble_keys::kListOpen, true);
  start_bubble();
  ASSERT_TRUE(pump_until([&] { return tray() && gtk_widget_get_opacity(tray()) == 1; }));
  const auto set_lists = [&](bool open) {
    if (panels::BubbleSettings(*store_).list_open() != open) panels::BubbleSettings(*store_).toggle_list();
    bubble_->refresh();
  };
  // Hidden, shown (its fade starting from nothing) and hidden again before
  // the fade-in has drawn a step.
  set_lists(false);
  set_lists(true);
  const double reached = gtk_widget_get_opacity(tray());
  set_lists(false);
  double highest = reached;
  const auto note = +[](GObject* w, GParamSpec*, gpointer at) {
    auto& h = *static_cast<double*>(at);
    h = std::max(h, gtk_widget_get_opacity(GTK_WIDGET(w)));
  };
  const gulong watch = g_signal_connect(tray(), "notify::opacity", G_CALLBACK(note), &highest);
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(tray()); }));
  g_signal_handler_disconnect(tray(), watch);
  EXPECT_LE(highest, reached);
  bubble_.reset();
  test::end_group(compositor);
  EXPECT_TRUE(pump_until([&] { return !gdk_screen_is_composited(screen); }));
}

// Quick capture through the toolbar's "New File" button, with real keys.
class CaptureWindow : public TrayWindow {
 protected:
  void SetUp() override {
    TrayWindow::SetUp();
    after_ = [this](unsigned ms, std::function<void()> fn) { timers_.push_back({ms, std::move(fn)}); };
  }
  // The toolbar of the worked example has its top left at (1198, 394); a
  // button's centre, y-up in the view, is 13 into its 26-point square.
  static std::pair<int, int> button_centre(int button) {
    const auto r = panels::toolbar_button_rect(true, button);
    return {kExampleToolbar[0] + int(r.x + 13), kExampleToolbar[1] + 60 - int(r.y + 13)};
  }
  void start_with_toolbar() {
    start_beside_example_disc();
    start_bubble();
    Json feed = long_feed();
    feed["projects"] = {{{"id", "p"}, {"name", "Plans"}, {"folders", {{{"id", "g1"}, {"name", "Drafts"}}}}}};
    bubble_->set_feed(feed.dump());
    ASSERT_EQ(wait_at({1290, 900 - 490 - 76}), std::pair(1290, 900 - 490 - 76));
    ASSERT_TRUE(run_while_pumping(test::pointer_to(1328, 372)));
    ASSERT_EQ(wait_geometry([&] { return toolbar(); }, kExampleToolbar), kExampleToolbar);
  }
  GtkWidget* field() { return bubble_->trays().capture_field(key_); }
  bool capture_open() { return bubble_->trays().capture_key() == key_; }
  // A real click on "New File", and the field taking the typing.
  void open_capture() {
    ASSERT_TRUE(click_button(panels::toolbar::kNewFile));
    wait_capture_focused();
  }
  // The press goes once the server has the toolbar under the pointer: just
  // shown again, it can lie for a moment beneath a window the window manager
  // has yet to take away, which would swallow the click.
  bool click_button(int button) {
    const auto [x, y] = button_centre(button);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    const bool on_toolbar =
        run_while_pumping(test::pointer_to(x, y)) && pump_until([&] {
          return toolbar() && gdk_device_get_window_at_position(pointer, nullptr, nullptr) ==
                                  gtk_widget_get_window(toolbar());
        });
    EXPECT_TRUE(on_toolbar) << "the toolbar never came under the pointer";
    return on_toolbar && run_while_pumping({"xdotool", "click", "1"});
  }
  void wait_capture_focused() {
    ASSERT_TRUE(pump_until([&] { return capture_open() && tray() && gtk_widget_get_visible(tray()); }));
    ASSERT_TRUE(pump_until([&] { return gtk_window_is_active(GTK_WINDOW(tray())) && gtk_widget_has_focus(field()); }))
        << "the window manager gave the tray no focus";
  }
  // After the app was brought back: every panel went at once, the
  // every-second check coming before the look 0.3 s later leaves them so,
  // and that look finds the window not in use; the pointer on the bubble
  // then brings the toolbar up again.
  void look_again_and_hover() {
    bubble_->update_visibility();
    EXPECT_FALSE(gtk_widget_get_visible(bubble_->window_for(key_)));
    EXPECT_FALSE(gtk_widget_get_visible(toolbar()));
    const auto check = std::ranges::find_if(timers_, [](const Timer& t) { return t.ms == 300; });
    ASSERT_NE(check, timers_.end()) << "no look again after the app was brought back";
    auto look_again = std::move(check->fn);
    timers_.erase(check);
    look_again();
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_visible(bubble_->window_for(key_)); }));
    ASSERT_TRUE(run_while_pumping(test::pointer_to(1328, 372)));
    ASSERT_EQ(wait_geometry([&] { return toolbar(); }, kExampleToolbar), kExampleToolbar);
  }
  std::string field_text() { return gtk_entry_get_text(GTK_ENTRY(field())); }
  bool type(const char* text) {
    return run_while_pumping({"xdotool", "type", "--delay", "20", text}) &&
           pump_until([&] { return field_text() == text; });
  }
  bool key(const char* name) { return run_while_pumping({"xdotool", "key", name}); }

  struct Timer {
    unsigned ms;
    std::function<void()> fn;
  };
  std::vector<Timer> timers_;
  using Reports = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(CaptureWindow, ReturnCreatesAndOpensAltReturnAddsAndConfirmsEscapeClears) {
  start_with_toolbar();
  open_capture();
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(field())), "New file in Inbox\u2026");
  // Lists closed: the tray holds only the 86-point capture area.
  EXPECT_EQ(server_geometry(tray()).value_or(std::array<int, 4>{})[3], 86 + 48);
  ASSERT_TRUE(type("Ideas"));
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }));
  EXPECT_EQ(reports_, (Reports{{"create-file", R"({"name":"Ideas","open":true})"}}));
  EXPECT_EQ(restores_, 1);
  EXPECT_FALSE(capture_open());
  EXPECT_EQ(field_text(), "");
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(tray()); }));
  look_again_and_hover();

  // Alt-Return adds without bringing the app back, and the button shows
  // its check mark until the 1.4 s have passed.
  reports_.clear();
  open_capture();
  ASSERT_TRUE(type("Later"));
  ASSERT_TRUE(key("alt+Return"));
  ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }));
  EXPECT_EQ(reports_, (Reports{{"create-file", R"({"name":"Later","open":false})"}}));
  EXPECT_EQ(restores_, 1);
  EXPECT_EQ(bubble_->trays().confirm_key(), key_);
  ASSERT_EQ(timers_.size(), 1u);
  EXPECT_EQ(timers_[0].ms, 1400u);
  // The confirmation keeps the toolbar up with the pointer gone.
  ASSERT_TRUE(run_while_pumping(test::pointer_to(100, 100)));
  bubble_->trays().hover_timer_fired(key_);
  EXPECT_TRUE(gtk_widget_get_visible(toolbar()));
  timers_[0].fn();
  EXPECT_EQ(bubble_->trays().confirm_key(), std::nullopt);
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(toolbar()); }));

  // Escape closes the capture, sends nothing and empties the field.
  reports_.clear();
  ASSERT_TRUE(run_while_pumping(test::pointer_to(1328, 372)));
  ASSERT_EQ(wait_geometry([&] { return toolbar(); }, kExampleToolbar), kExampleToolbar);
  open_capture();
  ASSERT_TRUE(type("junk"));
  ASSERT_TRUE(key("Escape"));
  ASSERT_TRUE(pump_until([&] { return !capture_open(); }));
  EXPECT_EQ(field_text(), "");
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(tray()); }));
  open_capture();
  EXPECT_EQ(field_text(), "");
  EXPECT_TRUE(reports_.empty());
  // The button again closes it.
  ASSERT_TRUE(click_button(panels::toolbar::kNewFile));
  EXPECT_TRUE(pump_until([&] { return !capture_open(); }));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(CaptureWindow, TypingInAnotherWindowAbandonsTheCaptureAndSendsNothing) {
  start_with_toolbar();
  open_capture();
  ASSERT_TRUE(type("draft"));
  const pid_t other = test::spawn_in_group({"xmessage", "-geometry", "300x100+100+100", "elsewhere"});
  ASSERT_GT(other, 0);
  ASSERT_TRUE(pump_until([&] { return !active_window().empty() && !gtk_window_is_active(GTK_WINDOW(tray())); }));
  ASSERT_TRUE(click_at(200, 150));
  EXPECT_TRUE(pump_until([&] { return !capture_open(); }));
  EXPECT_EQ(field_text(), "");
  EXPECT_TRUE(reports_.empty());
  test::end_group(other);

  // The window in use again: the bubble hides, and its capture with it.
  ASSERT_TRUE(run_while_pumping(test::pointer_to(1328, 372)));
  ASSERT_EQ(wait_geometry([&] { return toolbar(); }, kExampleToolbar), kExampleToolbar);
  open_capture();
  ASSERT_TRUE(type("gone"));
  app_shown_ = [] { return true; };
  bubble_->update_visibility();
  EXPECT_FALSE(capture_open());
  EXPECT_EQ(field_text(), "");
  EXPECT_TRUE(pump_until([&] { return !gtk_widget_get_visible(tray()); }));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(CaptureWindow, TheDestinationChosenFromTheChipTravelsWithTheFile) {
  start_with_toolbar();
  open_capture();
  // The chip sits 14 from the card's left and bottom edges; the card's
  // top left is 24 and 14 into the tray's window.
  const auto g = server_geometry(tray());
  ASSERT_TRUE(g);
  const int card_bottom = (*g)[1] + 14 + 86;
  ASSERT_TRUE(click_at((*g)[0] + 24 + 14 + 20, card_bottom - 14 - 12));
  // "Inbox", a separator, then "Plans" with its submenu: Plans, a
  // separator, Drafts.
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "Down", "Down", "Right", "Down", "Return"}));
  ASSERT_TRUE(pump_until([&] { return bubble_->destination().has_value(); }));
  EXPECT_EQ(*bubble_->destination(), (panels::CaptureDestination{"p", "g1", "Plans \u203a Drafts"}));
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(field())), "New file in Plans \u203a Drafts\u2026");
  // The typing went back to the field, and the capture stayed open.
  ASSERT_TRUE(pump_until([&] { return gtk_widget_has_focus(field()); }))
      << "open " << capture_open() << " active " << gtk_window_is_active(GTK_WINDOW(tray()));
  EXPECT_TRUE(capture_open());
  ASSERT_TRUE(type("Plan"));
  ASSERT_TRUE(key("Return"));
  ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].first, "create-file");
  EXPECT_EQ(Json::parse(reports_[0].second), (Json{{"name", "Plan"}, {"open", true}, {"projectId", "p"}, {"groupId", "g1"}}));
  // A feed without the folder drops the choice.
  bubble_->set_feed(long_feed().dump());
  EXPECT_EQ(bubble_->destination(), std::nullopt);
}

TEST_F(CaptureWindow, TheToolbarsButtonsAskForTheirViewsAndADragOffAButtonDoesNothing) {
  start_with_toolbar();
  struct Case {
    const char* name;
    int button;
    const char* view;
  } cases[] = {
      {"planner", panels::toolbar::kPlanner, "planner"},
      {"browser", panels::toolbar::kBrowser, "browser"},
      {"AI chat", panels::toolbar::kAiChat, "ai"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports_.clear();
    restores_ = 0;
    ASSERT_TRUE(click_button(c.button));
    ASSERT_TRUE(pump_until([&] { return !reports_.empty(); }));
    EXPECT_EQ(reports_, (Reports{{"open-view", Json{{"view", c.view}}.dump()}}));
    EXPECT_EQ(restores_, 1);
    look_again_and_hover();
  }
  // Pressed on "Open Browser", released on "Open AI Chat".
  reports_.clear();
  const auto browser = button_centre(panels::toolbar::kBrowser);
  ASSERT_TRUE(press_move_release(browser, 28, 0));
  test::settle_input();
  EXPECT_TRUE(reports_.empty());

  // The list button's tip names what a click does, and a click takes it away.
  const auto lists = button_centre(panels::toolbar::kLists);
  ASSERT_TRUE(run_while_pumping(test::pointer_to(lists.first, lists.second)));
  ASSERT_TRUE(pump_until([&] {
    gchar* tip = gtk_widget_get_tooltip_text(toolbar());
    const bool ok = tip && std::string(tip) == "Show Inbox and Next";
    g_free(tip);
    return ok;
  }));
  ASSERT_TRUE(click_button(panels::toolbar::kLists));
  ASSERT_TRUE(pump_until([&] { return panels::BubbleSettings(*store_).list_open(); }));
  EXPECT_TRUE(pump_until([&] { return tray() && gtk_widget_get_visible(tray()); }));
  gchar* tip = gtk_widget_get_tooltip_text(toolbar());
  EXPECT_EQ(tip, nullptr);
  g_free(tip);
}

TEST_F(CaptureWindow, TheBubbleEndsWhileItsCaptureIsOpenAndFocused) {
  start_with_toolbar();
  open_capture();
  ASSERT_TRUE(type("unsent"));
  GtkWidget* window = tray();
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
  // The tray, still the focused window, loses the focus as it is destroyed.
  bubble_.reset();
  EXPECT_EQ(window, nullptr);
  pump_for_a_moment();
  EXPECT_TRUE(reports_.empty());
}

TEST_F(CaptureWindow, AClickOnABubbleHidesEveryBubbleAtOnceAndLooksAgainShortlyAfter) {
  struct Case {
    const char* name;
    bool window_comes_back;
  } cases[] = {
      {"the window came back: they stay hidden", true},
      {"it did not: they show again", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bubble_.reset();
    store_.reset();
    std::filesystem::remove(dir_ / panels::kPanelSettingsFile);
    store_ = std::make_shared<panels::PanelSettings>(dir_.path());
    store_->set(panels::bubble_keys::kListOpen, true);
    bool window_shown = false;
    restores_ = 0;
    timers_.clear();
    BubbleHooks hooks{[&] { return window_shown; }, [&] {
                        ++restores_;
                        window_shown = c.window_comes_back;
                      }};
    hooks.after = after_;
    bubble_ = GtkBubble::create(store_, std::make_shared<HalvesMonitorSource>(), std::move(hooks));
    bubble_->install([](const char*, const char*) {});
    bubble_->set_feed(long_feed().dump());
    const auto visible = [&](GtkWidget* w) { return w && gtk_widget_get_visible(w); };
    const auto all_shown = [&](bool shown) {
      for (const char* key : {"L", "R"})
        if (visible(bubble_->window_for(key)) != shown || visible(bubble_->trays().tray_window(key)) != shown)
          return false;
      return true;
    };
    ASSERT_TRUE(pump_until([&] { return all_shown(true); }));
    std::optional<std::array<int, 4>> left;
    ASSERT_TRUE(pump_until([&] { return (left = server_geometry(bubble_->window_for("L"))).has_value(); }));

    ASSERT_TRUE(click_at((*left)[0] + (*left)[2] / 2, (*left)[1] + (*left)[3] / 2));
    ASSERT_TRUE(pump_until([&] { return restores_ == 1; }));
    // Both displays' bubbles and trays went with the click, before any check,
    // and the every-second check meanwhile leaves them so.
    EXPECT_TRUE(all_shown(false));
    bubble_->update_visibility();
    EXPECT_TRUE(all_shown(false));
    const auto check = std::ranges::find_if(timers_, [](const Timer& t) { return t.ms == 300; });
    ASSERT_NE(check, timers_.end()) << "no look again after the click";
    auto look_again = std::move(check->fn);
    look_again();
    EXPECT_TRUE(pump_until([&] { return all_shown(!c.window_comes_back); }));
    EXPECT_EQ(restores_, 1);
  }
}

}  // namespace
}  // namespace velmar::platform
