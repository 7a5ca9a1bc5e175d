// The bubble on a real X server under a window manager, driven with real
// pointer input through XTEST.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "panels/bubble_settings.hpp"
#include "platform/panels/gdk_monitor_source.hpp"
#include "platform/panels/gtk_bubble.hpp"
#include "platform/panels/x11_coverage.hpp"
#include "platform/gtk_pump.hpp"
#include "platform/private_x_session.hpp"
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

class BubbleWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new test::PrivateXSession("1440x900x24");
    if (session_->error().empty()) ready_ = gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  void SetUp() override {
    if (!session_->error().empty()) GTEST_SKIP() << session_->error();
    if (!ready_) GTEST_SKIP() << "GTK could not open the private display";
  }
  void TearDown() override {
    bubble_.reset();
    pump_for_a_moment();
  }

  // A bubble of a fresh process's own, on the settings in `dir_`.
  void start_bubble() {
    bubble_.reset();
    // The old process's store ends, and its last rewrite lands, first.
    store_.reset();
    store_ = std::make_shared<panels::PanelSettings>(dir_.path());
    BubbleHooks hooks{[this] { return app_shown_ && app_shown_(); }, [this] { ++restores_; }};
    bubble_ = GtkBubble::create(store_, make_gdk_monitor_source(), std::move(hooks));
    bubble_->install([this](const char* kind, const char* payload) { reports_.push_back({kind, payload}); });
    key_ = make_gdk_monitor_source()->monitors().at(0).key;
  }

  unsigned long xid() {
    GtkWidget* w = bubble_->window_for(key_);
    if (!w || !gtk_widget_get_realized(w)) return 0;
    return gdk_x11_window_get_xid(gtk_widget_get_window(w));
  }

  // Where the X server has the window (top-left, y-down), by an outside look.
  std::optional<std::pair<int, int>> server_position() {
    const auto out = test::run_bounded({"xwininfo", "-id", std::to_string(xid())}).out;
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

  std::string stored_centre() {
    return panels::BubbleSettings(*store_).centres()[key_];
  }

  // A press at `from`, a move by (dx, dy) and a release, all at the server.
  bool press_move_release(std::pair<int, int> from, int dx, int dy) {
    return run_while_pumping({"xdotool", "mousemove", "--sync", std::to_string(from.first),
                              std::to_string(from.second), "mousedown", "1", "sleep", "0.1", "mousemove_relative",
                              "--sync", "--", std::to_string(dx), std::to_string(dy), "sleep", "0.1", "mouseup", "1"});
  }

  static inline test::PrivateXSession* session_ = nullptr;
  static inline bool ready_ = false;
  test::TempDir dir_;
  std::shared_ptr<panels::PanelSettings> store_;
  std::shared_ptr<GtkBubble> bubble_;
  std::string key_;
  int restores_ = 0;
  // Whether the application's window is in use; none means it is not.
  std::function<bool()> app_shown_;
  std::vector<std::pair<std::string, std::string>> reports_;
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
    std::filesystem::remove(dir_ / panels::kPanelSettingsFile);
    start_bubble();
    ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
    ASSERT_TRUE(press_move_release({kDefaultOrigin.first + c.at.first, kDefaultOrigin.second + c.at.second}, c.dx,
                                   c.dy));
    // The release has been handled once the server answered a round trip
    // after it and the loop has run dry.
    ASSERT_TRUE(run_while_pumping({"xdotool", "getmouselocation"}));
    pump_for_a_moment();
    EXPECT_EQ(restores_, c.restores);
    if (c.moves) {
      EXPECT_EQ(stored_centre(), "{1399, 450}");
      const std::pair<int, int> moved{kDefaultOrigin.first + 3, kDefaultOrigin.second};
      EXPECT_EQ(wait_at(moved), moved);
    } else {
      EXPECT_EQ(stored_centre(), "");
      EXPECT_EQ(server_position(), kDefaultOrigin);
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
  const std::string x = std::to_string(kDefaultOrigin.first + 38), y = std::to_string(kDefaultOrigin.second + 38);
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", x, y, "click", "3"}));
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
    std::filesystem::remove(file());
    start_bubble();
    ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
    ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", std::to_string(kDefaultOrigin.first + 38),
                                   std::to_string(kDefaultOrigin.second + 38), "click", "3"}));
    ASSERT_TRUE(pump_until([&] { return bubble_->menu() && gtk_widget_get_mapped(bubble_->menu()); }));
    std::vector<std::string> args{"xdotool", "key", "--delay", "100"};
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    ASSERT_TRUE(run_while_pumping(args));
    EXPECT_TRUE(pump_until(c.done));
    c.check();
    // Moved away for the next case's --sync move to the centre.
    ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", "5", "5"}));
  }

  // The only display's item, when chosen, changes and writes nothing.
  std::filesystem::remove(file());
  start_bubble();
  ASSERT_EQ(wait_at(kDefaultOrigin), kDefaultOrigin);
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", std::to_string(kDefaultOrigin.first + 38),
                                 std::to_string(kDefaultOrigin.second + 38), "click", "3"}));
  ASSERT_TRUE(pump_until([&] { return bubble_->menu() && gtk_widget_get_mapped(bubble_->menu()); }));
  ASSERT_TRUE(run_while_pumping({"xdotool", "key", "--delay", "100", "Down", "Down", "Down", "Down", "Right", "Down",
                                 "Return"}));
  ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_mapped(bubble_->menu()); }));
  pump_for_a_moment();
  ASSERT_TRUE(store_->flush(std::chrono::seconds(2)));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(gtk_widget_get_visible(bubble_->window_for(key_)));
  ASSERT_TRUE(run_while_pumping({"xdotool", "mousemove", "--sync", "5", "5"}));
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

}  // namespace
}  // namespace velmar::platform
