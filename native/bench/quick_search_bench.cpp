// Quick Search: from a press of its global shortcut to the panel on the
// screen, beside a bare GTK window of the same size shown by the same key
// grab, turn about in this one run; and the coverage decision over a
// screen of client windows.
//
// The press goes through the X server's test extension from a connection
// of its own, as a keyboard's does; the time ends when the region the
// window opens in has changed and then stayed the same for a moment (the
// window mapped and drawn). Neither side shows anything in the region
// between turns.
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "bench_timing.hpp"
#include "panels/coverage.hpp"
#include "panels/quick_search_shortcuts.hpp"
#include "platform/main_loop.hpp"
#include "platform/panels/quick_search_entry.hpp"
#include "platform/panels/x11_global_keys.hpp"

// After the project's headers: Xlib's macros would rename words in them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {
using namespace velmar;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 15;
constexpr const char* kShortcut = "Ctrl+Shift+F8";
constexpr int kWidth = 680, kHeight = 58;
constexpr auto kStill = std::chrono::milliseconds(60);
constexpr auto kBound = std::chrono::seconds(10);

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "velmar-quick-search-bench: %s\n", what);
  std::exit(1);
}

// Runs `fn` on the main thread and waits for it, within the bound.
void on_main(std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  post_main([fn = std::move(fn), done] {
    fn();
    done->set_value();
  });
  if (finished.wait_for(kBound) != std::future_status::ready) fail("the main loop did not answer");
}

// The peer: a bare undecorated window, painted in one colour, shown and
// hidden by the same shortcut machinery grabbing the same combination.
struct BareWindow : panels::QuickSearchToggle {
  GtkWidget* window = nullptr;
  std::unique_ptr<platform::X11GlobalKeys> keys;
  std::unique_ptr<panels::QuickSearchShortcuts> shortcuts;

  BareWindow(int x, int y) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_window_move(GTK_WINDOW(window), x, y);
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                       cairo_set_source_rgb(cr, 0.93, 0.93, 0.95);
                       cairo_paint(cr);
                       return TRUE;
                     }),
                     nullptr);
    keys = platform::X11GlobalKeys::create([this] { shortcuts->pressed(); });
    if (!keys) fail("the display is not an X11 one");
    shortcuts = std::make_unique<panels::QuickSearchShortcuts>(*keys, *this);
  }
  void toggle() override {
    if (gtk_widget_get_visible(window))
      gtk_widget_hide(window);
    else
      gtk_widget_show(window);
  }
  void emit_status(const Json&) override {}
};

struct ScreenArea {
  int x, y;
  unsigned width, height;
};

std::vector<char> grab(Display* d, const ScreenArea& r) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
  if (!image) fail("could not read the screen");
  std::vector<char> pixels(image->data, image->data + static_cast<size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return pixels;
}

// The time from `start` to the region's last change before it stayed the
// same for a moment; `changed` asks for at least one change first.
double settle_ms(Display* d, const ScreenArea& r, Clock::time_point start, bool changed) {
  auto seen = grab(d, r);
  const auto first = seen;
  auto last = Clock::now();
  bool moved = false;
  const auto bound = Clock::now() + kBound;
  while (Clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    auto now = grab(d, r);
    if (now != seen) {
      seen = std::move(now);
      last = Clock::now();
      moved = moved || seen != first;
    } else if ((moved || !changed) && Clock::now() - last >= kStill) {
      return std::chrono::duration<double, std::milli>(last - start).count();
    }
  }
  fail(changed ? "the window did not appear within the bound" : "the screen kept changing");
}

void press_shortcut(Display* d) {
  const KeyCode keys[] = {XKeysymToKeycode(d, XK_Control_L), XKeysymToKeycode(d, XK_Shift_L),
                          XKeysymToKeycode(d, XK_F8)};
  for (KeyCode k : keys) XTestFakeKeyEvent(d, k, True, CurrentTime);
  for (int i = 2; i >= 0; --i) XTestFakeKeyEvent(d, keys[i], False, CurrentTime);
  XFlush(d);
}

// One press to the window settled on the screen; then it is hidden again.
double one_turn(Display* d, const ScreenArea& area, const std::function<void()>& hide) {
  settle_ms(d, area, Clock::now(), false);
  const auto start = Clock::now();
  press_shortcut(d);
  const double ms = settle_ms(d, area, start, true);
  on_main(hide);
  return ms;
}

void bench_shortcut_to_screen(std::shared_ptr<platform::QuickSearchShortcutKeys>& ours, BareWindow& bare,
                              const ScreenArea& area) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) fail("no X display for the presses");
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) fail("the X server has no test extension");
  const auto hide_ours = [] {
    if (auto* w = platform::quick_search_window()) w->hide();
  };
  const auto hide_bare = [&bare] { gtk_widget_hide(bare.window); };
  // One grab at a time: the side whose turn it is holds the combination.
  const auto turn_ours = [&] {
    on_main([&] {
      bare.shortcuts->configure(Json{{"shortcuts", Json::array()}});
      velmar::platform::velmar_quick_search_configure(R"({"shortcuts":["Ctrl+Shift+F8"]})");
    });
    return one_turn(d, area, hide_ours);
  };
  const auto turn_bare = [&] {
    on_main([&] {
      velmar::platform::velmar_quick_search_configure(R"({"shortcuts":[]})");
      bare.shortcuts->configure(Json{{"shortcuts", {kShortcut}}});
    });
    return one_turn(d, area, hide_bare);
  };
  // The first showing builds each window: not timed.
  turn_ours();
  turn_bare();
  std::vector<double> a, b;
  for (int i = 0; i < kRuns; ++i) {
    a.push_back(turn_ours());
    b.push_back(turn_bare());
  }
  const double mine = bench::median(a), theirs = bench::median(b);
  std::printf("%-44s %9.2f ms   %-34s %9.2f ms   ratio %.2f\n", "quick search: shortcut to panel on screen", mine,
              "bare GTK window, same grab", theirs, mine / theirs);
  on_main([&] { ours.reset(); });
  XCloseDisplay(d);
}

// The decision's cost for one window under 50 others: scattered at random
// (it stays in view) and tiling the screen (it is covered).
void bench_coverage() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> x(0, 1400), y(0, 850), w(120, 900), h(90, 700);
  std::vector<panels::StackedWindow> scattered, tiled;
  for (int i = 0; i < 50; ++i) {
    scattered.push_back({{double(x(random)), double(y(random)), double(w(random)), double(h(random))}});
    tiled.push_back({{160.0 * (i % 10), 200.0 * (i / 10), 160, 200}});
  }
  const std::vector<panels::Rect> screens{{0, 0, 1600, 1000}};
  const panels::Rect window{100, 80, 1200, 800};
  constexpr int kCalls = 2000;
  for (const auto& [name, above] : {std::pair{"coverage decision, 50 windows scattered", &scattered},
                                    std::pair{"coverage decision, 50 windows tiling", &tiled}}) {
    int covered = 0;
    std::vector<double> samples;
    for (int run = 0; run < 9; ++run)
      samples.push_back(bench::time_ms([&, above = above] {
                          for (int i = 0; i < kCalls; ++i) covered += panels::mostly_covered(window, screens, *above);
                        }) /
                        kCalls);
    const double ms = bench::median(samples);
    std::printf("%-44s %9.4f ms   %-34s %9.2f ms   ratio %.4f   (%s)\n", name, ms, "goal", 2.0, ms / 2.0,
                covered ? "covered" : "in view");
  }
}

}  // namespace

int main(int argc, char** argv) {
  XInitThreads();
  gtk_init(&argc, &argv);
  // A blinking caret would keep the panel's region changing.
  g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);
  bench_coverage();

  GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
  if (!monitor) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  GdkRectangle m{};
  gdk_monitor_get_geometry(monitor, &m);
  // Where the panel opens on the monitor under the pointer.
  const ScreenArea area{m.x + int(std::lround(m.width / 2.0 - kWidth / 2.0)), m.y + int(std::lround(0.22 * m.height)),
                        kWidth, kHeight};
  velmar::platform::velmar_quick_search_install([](const char*, const char*) {});
  auto ours = velmar::platform::start_quick_search_shortcuts();
  if (!ours) fail("the display is not an X11 one");
  BareWindow bare(area.x, area.y);
  std::thread presses([&] {
    bench_shortcut_to_screen(ours, bare, area);
    post_main([] { gtk_main_quit(); });
  });
  gtk_main();
  presses.join();
  return 0;
}
