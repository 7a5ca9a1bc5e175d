// The application menu as the page meets it: what each item sends, what
// recording a shortcut changes, and the shortcuts the page may re-bind.
#include "app/menu.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "skool/menu_state.hpp"

namespace velmar::app {
namespace {

// One delivered event in a form that can be compared as a whole, so a test can check event,
// payload, target and order with a single expectation.
struct Sent {
  std::string event;
  Json payload;
  std::string target;  // "all", or the web view's label

  bool operator==(const Sent&) const = default;
};

// GoogleTest picks this up to print readable events when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Sent& s) {
  return out << s.event << " " << s.payload.dump() << " to " << s.target;
}

// Stands in for the window: it records events and counts quit requests, while the other calls do
// nothing and the main window always reports itself active.
class MenuShell final : public ShellPort {
 public:
  void deliver_event(std::string_view event, const Json& payload, const catalogue::EventTarget& target) override {
    // Flattens the target to text: a broadcast becomes "all", and any other kind becomes its
    // label.
    sent.push_back({std::string(event), payload, target.kind == catalogue::EventTarget::Kind::All ? "all" : target.label});
  }
  void focus_main_window() override {}
  void request_main_window_attention() override {}
  bool main_window_active() const override { return true; }
  void keep_main_window_above(bool) override {}
  void request_quit() override { ++quits; }
  std::vector<Sent> sent;
  int quits = 0;
};

// A GTK application with the menu installed, never run: its actions and
// accelerators are there to read.
class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTK reads the keyboard's modifiers from the display to resolve the
    // primary one; scripts/run-tests gives every suite a virtual display.
    // The suite's other cases keep the C library's locale.
    gtk_disable_setlocale();
    // Skipping here leaves gtk_app_ null, and TearDown still runs after a skip, which is why it
    // checks the pointer first.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs a display (scripts/run-tests or xvfb-run)";
    gtk_app_ = gtk_application_new("com.velmar.menutest", G_APPLICATION_NON_UNIQUE);
    app_.attach_shell(&shell_);
    ASSERT_TRUE(install_menu(app_, gtk_app_).ok());
  }
  void TearDown() override {
    if (!gtk_app_) return;
    // The recording flag isn't part of the fixture's App, so it would carry over into the next
    // test if it stayed set.
    menu_recording().store(false);
    // shell_ is declared after app_ and so is destroyed before it; detaching first keeps app_ from
    // holding a pointer to a shell that is gone.
    app_.attach_shell(nullptr);
    g_object_unref(gtk_app_);
  }

  // Events reach the shell through the main loop.
  std::vector<Sent> sent_after(const std::vector<std::string>& ids) {
    // Fires all the ids, then turns the main loop until as many events as ids have arrived. It
    // counts on one event per id; if fewer come, it gives up after five seconds and returns what
    // there is, so the caller's comparison fails instead of hanging.
    shell_.sent.clear();
    for (const auto& id : ids) handle_menu_event(app_, id);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (shell_.sent.size() < ids.size() && std::chrono::steady_clock::now() < until)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    return shell_.sent;
  }

  // Reads the shortcuts back from GTK, so tests see what is really bound, in GTK's own spelling
  // such as "<Primary>comma". The list ends with a null entry and belongs to the caller, hence the
  // g_strfreev.
  std::vector<std::string> accels(const std::string& id) {
    std::vector<std::string> out;
    gchar** list = gtk_application_get_accels_for_action(gtk_app_, ("app." + id).c_str());
    for (gchar** a = list; a && *a; ++a) out.emplace_back(*a);
    g_strfreev(list);
    return out;
  }

  // Calls the command directly as the "main" view would, with the given object as its only
  // argument.
  catalogue::Answer set_accelerators(nlohmann::json accelerators) {
    return menu_set_accelerators(app_, catalogue::CommandArgs({{"accelerators", std::move(accelerators)}}, "main"));
  }

  App app_;
  MenuShell shell_;
  GtkApplication* gtk_app_ = nullptr;
};

const std::string kMain(config::kMainWindow.label);

TEST_F(Menu, EachItemSendsItsEvent) {
  // Order matters, since the lists are compared element by element. Settings and shortcuts share
  // one event and differ only in the payload, and the mode and history items go to the main view
  // alone.
  const std::vector<Sent> expected{
      {"open-settings", nullptr, "all"},
      {"open-settings", "shortcuts", "all"},
      {"toggle-today", nullptr, "all"},
      {"app-mode", "editor", kMain},
      {"app-mode", "planner", kMain},
      {"app-mode", "board", kMain},
      {"app-edit-history", "undo", kMain},
      {"app-edit-history", "redo", kMain},
      {"open-skool-connect", nullptr, "all"},
  };
  EXPECT_EQ(sent_after({"settings", "shortcuts", "today", "view-editor", "view-planner", "view-board", "app-undo",
                        "app-redo", "connect-skool"}),
            expected);
}

// What the two posting items show: enabled, and the check item's mark.
struct ItemStates {
  bool posting_enabled, posting_checked, connect_enabled;
  bool operator==(const ItemStates&) const = default;
};
// Prints three digits, so 100 means posting enabled but unchecked, and connecting disabled.
std::ostream& operator<<(std::ostream& out, const ItemStates& s) {
  return out << s.posting_enabled << s.posting_checked << s.connect_enabled;
}

TEST_F(Menu, ThePostingSwitchFollowsThePageAndTheUsersChoice) {
  auto action = [&](const char* id) { return g_action_map_lookup_action(G_ACTION_MAP(gtk_app_), id); };
  auto states = [&] {
    // g_action_get_state hands over a reference, which is released once the mark has been read.
    GVariant* mark = g_action_get_state(action("skool-enabled"));
    const ItemStates seen{static_cast<bool>(g_action_get_enabled(action("skool-enabled"))),
                          static_cast<bool>(g_variant_get_boolean(mark)),
                          static_cast<bool>(g_action_get_enabled(action("connect-skool")))};
    g_variant_unref(mark);
    return seen;
  };
  EXPECT_EQ(states(), (ItemStates{false, false, false})) << "both wait for the page's first word";
  auto menu = app_.states().try_get<skool::SkoolMenuState>();
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->is_enabled());

  // Sending the same state twice must end where sending it once does; a second call that toggled
  // would leave the mark unchecked.
  for (int twice = 0; twice < 2; ++twice)
    ASSERT_TRUE(skool::skool_set_menu_state(app_, catalogue::CommandArgs({{"enabled", true}}, "main")).ok());
  EXPECT_EQ(states(), (ItemStates{true, true, true}));
  EXPECT_TRUE(menu->is_enabled());

  // The user unchecks it: the mark flips first, then the core and the page follow.
  shell_.sent.clear();
  // Activating the action takes the path of a user's click. The event comes through the main loop,
  // so the loop has to turn before anything can be checked.
  g_action_activate(action("skool-enabled"), nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (shell_.sent.empty() && std::chrono::steady_clock::now() < until)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  // The switch itself stays enabled so that it can be turned on again, while connecting is
  // disabled along with posting.
  EXPECT_EQ(states(), (ItemStates{true, false, false}));
  EXPECT_FALSE(menu->is_enabled());
  EXPECT_EQ(shell_.sent, (std::vector<Sent>{{"skool-enabled-changed", false, "all"}}));
}

TEST_F(Menu, RecordingReportsTheSevenAndLeavesTheOthersActing) {
  menu_recording().store(true);
  // While recording, the first three items send their own id instead of acting, so "settings" no
  // longer gives open-settings. The last two keep their usual effect.
  const std::vector<Sent> expected{
      {"menu-shortcut-recorded", "settings", kMain},
      {"menu-shortcut-recorded", "app-undo", kMain},
      {"menu-shortcut-recorded", "view-board", kMain},
      {"toggle-today", nullptr, "all"},
      // A single press of Quit is no hold: the page is told how to quit.
      {"quit-hold-hint", nullptr, kMain},
  };
  EXPECT_EQ(sent_after({"settings", "app-undo", "view-board", "today", "app-quit"}), expected);
  EXPECT_EQ(shell_.quits, 0);
}

TEST_F(Menu, StartsWithTheTableShortcuts) {
  EXPECT_EQ(accels("settings"), std::vector<std::string>{"<Primary>comma"});
  EXPECT_EQ(accels("shortcuts"), std::vector<std::string>{"<Primary>slash"});
  EXPECT_EQ(accels("app-quit"), std::vector<std::string>{"<Primary>q"});
  EXPECT_EQ(accels("app-undo"), std::vector<std::string>{"<Primary>z"});
  EXPECT_EQ(accels("app-redo"), std::vector<std::string>{"<Primary><Shift>z"});
  // These items start without a shortcut, which the rebinding tests rely on when they expect an
  // empty list for an entry that was not applied.
  for (const char* none : {"today", "view-editor", "view-planner", "view-board", "connect-skool"})
    EXPECT_TRUE(accels(none).empty()) << none;
}

TEST_F(Menu, RebindsOnlyTheSevenAndRemovesWhatIsNullOrTooLong) {
  // 10 + 55 = 65 bytes, which counts as too long. Such a text removes the shortcut just as null
  // does: settings starts with <Primary>comma and ends with none.
  const std::string long_text = "CmdOrCtrl+" + std::string(55, 'K');  // 65 bytes
  ASSERT_EQ(long_text.size(), 65u);
  ::testing::internal::CaptureStderr();
  // Each entry is handled on its own, so a bad one neither fails the command nor stops the rest.
  // Today and app-quit are real items but not open to rebinding: the first gains nothing and the
  // second keeps <Primary>q despite the null.
  auto answer = set_accelerators({{"view-board", "CmdOrCtrl+Shift+B"},
                                  {"app-undo", nullptr},
                                  {"settings", long_text},
                                  {"view-editor", "CmdOrCtrl+NoSuchKey"},
                                  {"today", "CmdOrCtrl+T"},
                                  {"app-quit", nullptr},
                                  {"no-such-item", "CmdOrCtrl+N"}});
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_EQ(accels("view-board"), std::vector<std::string>{"<Primary><Shift>b"});
  EXPECT_TRUE(accels("app-undo").empty());
  EXPECT_TRUE(accels("settings").empty());
  EXPECT_TRUE(accels("view-editor").empty()) << "an invalid text leaves the shortcut as it was";
  // The whole output is compared, so the unparseable text is the only entry reported; the overlong
  // text, the fixed items and the unknown id pass silently.
  EXPECT_EQ(said, "Velmar: menu accelerator for view-editor: invalid accelerator CmdOrCtrl+NoSuchKey\n");
  EXPECT_TRUE(accels("today").empty());
  EXPECT_EQ(accels("app-quit"), std::vector<std::string>{"<Primary>q"});
}

TEST_F(Menu, LooksAtNoMoreThan64Entries) {
  // A default nlohmann object keeps its keys sorted, whatever the order of insertion, so aa-100 to
  // aa-163 all come before view-editor.
  nlohmann::json many = nlohmann::json::object();
  // Ids that sort first, so the item comes 65th.
  for (int i = 0; i < 64; ++i) many["aa-" + std::to_string(100 + i)] = "CmdOrCtrl+J";
  many["view-editor"] = "CmdOrCtrl+E";
  // Unknown ids use up the limit too, and going over it isn't an error: the command succeeds and
  // the 65th entry is passed over.
  ASSERT_TRUE(set_accelerators(many).ok());
  EXPECT_TRUE(accels("view-editor").empty());
  // With 63 fillers left, view-editor is the 64th entry and is applied, which pins the limit from
  // both sides.
  many.erase("aa-100");
  ASSERT_TRUE(set_accelerators(many).ok());
  EXPECT_EQ(accels("view-editor"), std::vector<std::string>{"<Primary>e"});
}

}  // namespace
}  // namespace velmar::app
