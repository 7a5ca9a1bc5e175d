/*
 * Follows a shortcut list from the page's configuration through the controller and the shortcut
 * keyboard to the key grabs, and the resulting states back out to the page. JoinedController wires
 * the two objects to each other in its constructor, before a test configures anything. A configure
 * call ends in grab calls on ServerKeys, and the states come back through shortcut_states and
 * leave as a "status" payload, which is parsed into statuses. A key press takes another path, from
 * pressed() to the toggle counter, and is dropped while suspended.
 */
#include <gtest/gtest.h>

#include <set>

#include "panels/quick_search_keyboard.hpp"

namespace velmar::panels {
namespace {

// The server's keyboard: a text another client holds is refused.
struct ServerKeys : GlobalKeyGrabs {
  std::set<std::string> held_elsewhere;
  std::vector<std::string> grabbed;
  bool grab(const ShortcutCombo& combo) override {
    if (held_elsewhere.count(combo.text)) return false;
    grabbed.push_back(combo.text);
    return true;
  }
  void release_all() override { grabbed.clear(); }
  bool watch_right_super(const std::vector<ShortcutCombo>&) override { return true; }
};

// The controller with the shortcuts joined to it the way the application
// does it; its reports are what the page receives.
struct JoinedController {
  ServerKeys keys;
  QuickSearchController qs;
  int toggles = 0;
  std::vector<Json> statuses;
  // Declared last, so destroyed first: the keyboard is built on keys, and its callbacks use
  // toggles and qs, so all three must outlive it.
  std::unique_ptr<QuickSearchKeyboard> keyboard;
  JoinedController() {
    keyboard = std::make_unique<QuickSearchKeyboard>(
        keys, [this] { ++toggles; }, [this](QuickSearchKeyboard::States s) { qs.shortcut_states(std::move(s)); });
    qs.set_shortcuts(keyboard.get());
    // Payloads of other kinds are dropped, so the counts below are counts of status messages
    // alone.
    qs.set_emit([this](const char* kind, const char* payload) {
      if (std::string(kind) == "status") statuses.push_back(Json::parse(payload));
    });
  }
  // Null before the first status, so a comparison with an object fails instead of reading the back
  // of an empty vector.
  Json last_states() const { return statuses.empty() ? Json() : statuses.back()["shortcuts"]; }
};

TEST(QuickSearchKeyboard, TheConfiguredShortcutsAreGrabbedAndTheirStatesReachThePage) {
  JoinedController world;
  world.keys.held_elsewhere = {"Alt+Space"};
  world.qs.configure(Json::parse(R"({"shortcuts":["Shift+Cmd+Space","Alt+Space","cmd+K","Fn+Space"]})"));
  // Alt+Space is refused by ServerKeys, cmd+K does not parse because modifier names are
  // case-sensitive, and Fn+Space is never offered as a grab.
  EXPECT_EQ(world.keys.grabbed, (std::vector<std::string>{"Shift+Cmd+Space"}));
  ASSERT_EQ(world.statuses.size(), 1u);
  EXPECT_EQ(world.statuses.back()["shortcuts"].get<QuickSearchKeyboard::States>(),
            (QuickSearchKeyboard::States{{"Shift+Cmd+Space", "active"},
                                         {"Alt+Space", "taken"},
                                         {"cmd+K", "invalid"},
                                         {"Fn+Space", "unavailable"}}));
  EXPECT_EQ(world.statuses.back()["accessibility"], true);

  // A configuration without a list keeps the grabs and sends no status.
  world.qs.configure(Json::parse(R"({"accent":"#336699"})"));
  EXPECT_EQ(world.statuses.size(), 1u);
  EXPECT_EQ(world.keys.grabbed.size(), 1u);

  // Before any configuration nothing is grabbed: the page's list is the
  // only source of shortcuts.
  JoinedController fresh;
  EXPECT_TRUE(fresh.keys.grabbed.empty());
  EXPECT_TRUE(fresh.statuses.empty());
}

TEST(QuickSearchKeyboard, APressTogglesThePanelUnlessSuspended) {
  JoinedController world;
  world.qs.configure(Json::parse(R"({"shortcuts":["Ctrl+Alt+Space"]})"));
  world.keyboard->pressed();
  EXPECT_EQ(world.toggles, 1);

  world.qs.set_suspended(true);
  EXPECT_TRUE(world.keys.grabbed.empty());
  EXPECT_EQ(world.last_states(), Json::parse(R"({"Ctrl+Alt+Space":"suspended"})"));
  world.keyboard->pressed();  // a press already on its way
  EXPECT_EQ(world.toggles, 1);

  world.qs.set_suspended(false);
  // No configure call came in between, so the list must have been remembered through the
  // suspension.
  EXPECT_EQ(world.keys.grabbed, (std::vector<std::string>{"Ctrl+Alt+Space"}));
  EXPECT_EQ(world.last_states(), Json::parse(R"({"Ctrl+Alt+Space":"active"})"));
}

TEST(QuickSearchKeyboard, AskingForAccessAnswersWithTheStatusAndGoingAwayReleasesEveryGrab) {
  JoinedController world;
  world.qs.configure(Json::parse(R"({"shortcuts":["Ctrl+Alt+Space","Alt+F1"]})"));
  world.qs.request_access();
  ASSERT_EQ(world.statuses.size(), 2u);
  // Nothing changed between the two, so the answer repeats the status that configuring sent.
  EXPECT_EQ(world.statuses[1], world.statuses[0]);
  EXPECT_EQ(world.statuses[1]["accessibility"], true);

  // The controller was handed a plain pointer without ownership, so it is told to let go before
  // the keyboard is destroyed.
  world.qs.set_shortcuts(nullptr);
  world.keyboard.reset();
  EXPECT_TRUE(world.keys.grabbed.empty());
}

}  // namespace
}  // namespace velmar::panels
