// Quick Search's global shortcuts on a real X server under a window
// manager: real key presses through XTEST while another client has the
// focus, and other X clients that hold or want the same keys.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>

#include <memory>
#include <thread>

#include "panels/quick_search_shortcuts.hpp"
#include "platform/panels/x11_global_keys.hpp"
#include "platform/private_x_suite.hpp"

#include <X11/Xlib.h>
#include "platform/panels/x11_short_names.hpp"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace velmar::platform {
namespace {

// The panel's side: counts toggles and keeps the status events.
struct CountingPanel : panels::QuickSearchToggle {
  int toggles = 0;
  std::vector<Json> statuses;
  void toggle() override { ++toggles; }
  void emit_status(const Json& payload) override { statuses.push_back(payload); }
};

// Another X client of its own connection, which grabs keys the way any
// program would, and learns whether the server refused.
class OtherClient {
 public:
  OtherClient() : dpy_(XOpenDisplay(nullptr)) {}
  ~OtherClient() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  // True when the server granted the grab of `keysym` with exactly `mods`.
  bool grab(KeySym keysym, unsigned mods) {
    const KeyCode code = XKeysymToKeycode(dpy_, keysym);
    refused_ = false;
    XSync(dpy_, False);
    current_ = this;
    XErrorHandler before = XSetErrorHandler(&OtherClient::on_error);
    XGrabKey(dpy_, code, mods, DefaultRootWindow(dpy_), False, GrabModeAsync, GrabModeAsync);
    XSync(dpy_, False);
    XSetErrorHandler(before);
    current_ = nullptr;
    return !refused_;
  }
  // Whether another client could take it now; it is let go again.
  bool could_grab(KeySym keysym, unsigned mods) {
    const bool granted = grab(keysym, mods);
    if (granted) ungrab(keysym, mods);
    return granted;
  }
  void ungrab(KeySym keysym, unsigned mods) {
    XUngrabKey(dpy_, XKeysymToKeycode(dpy_, keysym), mods, DefaultRootWindow(dpy_));
    XSync(dpy_, False);
  }
  // Presses (true) and releases (false) exact keys through XTEST, in order,
  // from a child process with a connection of its own, as a keyboard
  // program would.
  static void keys(std::initializer_list<std::pair<KeySym, bool>> steps) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      Display* dpy = XOpenDisplay(nullptr);
      if (!dpy) ::_exit(1);
      for (const auto& [sym, down] : steps) XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, sym), down, 0);
      XSync(dpy, False);
      ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_TRUE(test::poll_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(10)));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  unsigned numlock_mask() const {
    const KeyCode code = XKeysymToKeycode(dpy_, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(dpy_);
    unsigned mask = 0;
    for (int mod = 0; mod < 8; ++mod)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (code && map->modifiermap[mod * map->max_keypermod + k] == code) mask = 1u << mod;
    XFreeModifiermap(map);
    return mask;
  }

 private:
  static int on_error(Display* dpy, XErrorEvent* e) {
    if (current_ && dpy == current_->dpy_ && e->error_code == BadAccess) current_->refused_ = true;
    return 0;
  }
  static inline OtherClient* current_ = nullptr;
  Display* dpy_;
  bool refused_ = false;
};

class GlobalKeys : public test::PrivateXSuite<1024, 768> {
 protected:
  void SetUp() override {
    PrivateXSuite::SetUp();
    if (IsSkipped()) return;
    keys_ = X11GlobalKeys::create([this] { shortcuts_->pressed(); });
    ASSERT_TRUE(keys_);
    shortcuts_ = std::make_unique<panels::QuickSearchShortcuts>(*keys_, panel_);
  }
  void TearDown() override {
    shortcuts_.reset();
    keys_.reset();
    if (focus_ > 0) test::end_group(focus_);
    pump_for_a_moment();
  }

  static void pump_for_a_moment() {
    for (int i = 0; i < 50 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
  }
  // Runs the main loop until `done` holds, at most 10 s.
  static bool pump_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Runs a program to its end (at most 20 s) while the main loop keeps
  // answering the X server.
  static bool run_while_pumping(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "-s", "KILL", "20"});
    const pid_t pid = test::spawn_in_group(args);
    int status = -1;
    const bool ended = pump_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) test::end_group(pid);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  static bool press(const std::string& keys) { return run_while_pumping({"xdotool", "key", keys}); }

  // Another program's window takes the focus, as when the user works in it.
  void focus_another_client() {
    focus_ = test::spawn_in_group({"xmessage", "-name", "elsewhere", "-center", "working elsewhere"});
    ASSERT_GT(focus_, 0);
    ASSERT_TRUE(test::poll_until(
        [] {
          return test::run_bounded({"xdotool", "search", "--classname", "elsewhere", "windowactivate", "--sync"})
                     .exit_code == 0;
        },
        std::chrono::seconds(20)));
    ASSERT_TRUE(pump_until([] {
      const auto ours = test::run_bounded({"xdotool", "search", "--classname", "elsewhere"}).out;
      const auto active = test::run_bounded({"xdotool", "getactivewindow"}).out;
      return !active.empty() && ours.find(active) != std::string::npos;
    }));
  }

  // Presses a shortcut of ours that toggles once, and waits for it: every
  // press sent before it has been dealt with by then, so the count says
  // whether they toggled.
  void press_and_settle(const std::string& sentinel, int expected) {
    ASSERT_TRUE(press(sentinel));
    ASSERT_TRUE(pump_until([&] { return panel_.toggles >= expected; })) << sentinel;
    EXPECT_EQ(panel_.toggles, expected);
  }

  Json states() const { return panel_.statuses.empty() ? Json() : panel_.statuses.back()["shortcuts"]; }

  CountingPanel panel_;
  std::unique_ptr<X11GlobalKeys> keys_;
  std::unique_ptr<panels::QuickSearchShortcuts> shortcuts_;
  pid_t focus_ = -1;
};

TEST_F(GlobalKeys, AShortcutPressedInAnotherClientTogglesWhateverTheLockKeys) {
  focus_another_client();
  shortcuts_->configure({{"shortcuts", {"Ctrl+Alt+Space", "Alt+F5"}}});
  ASSERT_EQ(states(), (Json{{"Alt+F5", "active"}, {"Ctrl+Alt+Space", "active"}}));

  struct LockCase {
    const char* name;
    const char* locks;  // toggled on before the press and off after it
  };
  const LockCase cases[] = {
      {"no lock", nullptr},
      {"Num Lock", "Num_Lock"},
      {"Caps Lock", "Caps_Lock"},
      {"Num Lock and Caps Lock", "Num_Lock Caps_Lock"},
  };
  int expected = 0;
  for (const auto& c : cases) {
    if (c.locks) {
      ASSERT_TRUE(run_while_pumping({"sh", "-c", std::string("xdotool key ") + c.locks})) << c.name;
    }
    for (const char* combo : {"ctrl+alt+space", "alt+F5"}) {
      ++expected;
      ASSERT_TRUE(press(combo)) << c.name;
      ASSERT_TRUE(pump_until([&] { return panel_.toggles >= expected; })) << c.name << " " << combo;
      EXPECT_EQ(panel_.toggles, expected) << c.name << " " << combo;
    }
    if (c.locks) {
      ASSERT_TRUE(run_while_pumping({"sh", "-c", std::string("xdotool key ") + c.locks})) << c.name;
    }
  }

  // Other modifiers than the shortcut's are another combination (not Alt
  // alone with Space: the window manager opens its menu on it).
  ASSERT_TRUE(press("ctrl+alt+shift+space"));
  ASSERT_TRUE(press("ctrl+space"));
  press_and_settle("alt+F5", expected + 1);
}

TEST_F(GlobalKeys, ACombinationAnotherClientHoldsIsTaken) {
  OtherClient other;
  ASSERT_TRUE(other.ok());
  struct HeldCase {
    const char* name;
    unsigned extra;  // the lock state the other client grabbed it with
  };
  const HeldCase cases[] = {{"plain", 0}, {"with Num Lock", other.numlock_mask()}, {"with Caps Lock", LockMask}};
  for (const auto& c : cases) {
    ASSERT_TRUE(other.grab(XK_space, ControlMask | Mod1Mask | c.extra)) << c.name;
    shortcuts_->configure({{"shortcuts", {"Ctrl+Alt+Space", "Alt+F6"}}});
    EXPECT_EQ(states(), (Json{{"Alt+F6", "active"}, {"Ctrl+Alt+Space", "taken"}})) << c.name;
    // None of its variants is left behind: once the other client lets go,
    // a third can take every lock state of it.
    other.ungrab(XK_space, ControlMask | Mod1Mask | c.extra);
    OtherClient third;
    EXPECT_TRUE(third.grab(XK_space, ControlMask | Mod1Mask)) << c.name;
    EXPECT_TRUE(third.grab(XK_space, ControlMask | Mod1Mask | LockMask)) << c.name;
    EXPECT_TRUE(third.grab(XK_space, ControlMask | Mod1Mask | other.numlock_mask())) << c.name;
  }
}

TEST_F(GlobalKeys, SuspendingReleasesTheGrabsForOthersAndResumingTakesThemBack) {
  OtherClient other;
  ASSERT_TRUE(other.ok());
  shortcuts_->configure({{"shortcuts", {"Ctrl+Alt+Space"}}});
  ASSERT_EQ(states()["Ctrl+Alt+Space"], "active");
  EXPECT_FALSE(other.grab(XK_space, ControlMask | Mod1Mask));

  shortcuts_->set_suspended(true);
  EXPECT_EQ(states()["Ctrl+Alt+Space"], "suspended");
  EXPECT_TRUE(other.grab(XK_space, ControlMask | Mod1Mask));
  other.ungrab(XK_space, ControlMask | Mod1Mask);

  shortcuts_->set_suspended(false);
  EXPECT_EQ(states()["Ctrl+Alt+Space"], "active");
  EXPECT_FALSE(other.grab(XK_space, ControlMask | Mod1Mask));
  press_and_settle("ctrl+alt+space", 1);
}

TEST_F(GlobalKeys, RightSuperThenTheKeyTogglesAndFnIsUnavailable) {
  focus_another_client();
  shortcuts_->configure({{"shortcuts", {"RightCmd+Space", "Fn+Space", "Alt+F7"}}});
  ASSERT_EQ(states(), (Json{{"Alt+F7", "active"}, {"Fn+Space", "unavailable"}, {"RightCmd+Space", "active"}}));
  OtherClient other;
  ASSERT_TRUE(other.ok());
  const unsigned super = Mod4Mask;
  // Without right Super held, the key is free for everyone.
  EXPECT_TRUE(other.could_grab(XK_space, super));

  // A first key makes the XTEST keyboard the one in use, as typing makes a
  // real one: until then the raw listeners are told of a device change.
  ASSERT_TRUE(press("shift"));
  other.keys({{XK_Super_R, true}});
  // Once we have seen right Super go down, the key is ours.
  ASSERT_TRUE(pump_until([&] { return !other.could_grab(XK_space, super); }));
  other.keys({{XK_space, true}, {XK_space, false}});
  ASSERT_TRUE(pump_until([&] { return panel_.toggles == 1; }));
  // Held down, its repeats toggle nothing; the second press does.
  other.keys({{XK_space, true}, {XK_space, true}, {XK_space, true}, {XK_space, false}});
  other.keys({{XK_space, true}, {XK_space, false}, {XK_Super_R, false}});
  ASSERT_TRUE(pump_until([&] { return other.could_grab(XK_space, super); }));
  press_and_settle("alt+F7", 4);

  // Left Super, or right Super with Shift or with left Super, is not the
  // shortcut.
  other.keys({{XK_Super_L, true}, {XK_space, true}, {XK_space, false}, {XK_Super_L, false}});
  other.keys({{XK_Super_R, true}, {XK_Shift_L, true}, {XK_space, true}, {XK_space, false}, {XK_Shift_L, false},
              {XK_Super_R, false}});
  other.keys({{XK_Super_L, true}, {XK_Super_R, true}, {XK_space, true}, {XK_space, false}, {XK_Super_R, false},
              {XK_Super_L, false}});
  press_and_settle("alt+F7", 5);

  // Suspended, right Super takes nothing.
  shortcuts_->set_suspended(true);
  EXPECT_EQ(states()["RightCmd+Space"], "suspended");
  EXPECT_EQ(states()["Fn+Space"], "unavailable");
  other.keys({{XK_Super_R, true}});
  pump_for_a_moment();
  EXPECT_TRUE(other.could_grab(XK_space, super));
  other.keys({{XK_Super_R, false}});
}

}  // namespace
}  // namespace velmar::platform

#include "platform/panels/x11_short_names_end.hpp"
