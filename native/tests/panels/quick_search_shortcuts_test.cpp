/*
 * Covers global shortcuts in three steps: parsing one text into a combination, choosing the usable
 * texts from a configuration, and serving them against a keyboard. The first two are plain
 * functions tested with tables. The third drives QuickSearchShortcuts with FakeKeys, which records
 * grabs and watches, and FakePanel, which records toggles and statuses. Ordinary combinations go
 * through grab, while those with the right Super key go through watch_right_super, and the outcome
 * of both is reported as one state for each text. Suspending takes back the grabs and the watch
 * but keeps the list, so that resuming can restore them.
 */
#include "panels/quick_search_shortcuts.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velmar::panels {
namespace {

// An empty expected value means that the text is refused.
struct ParseCase {
  const char* text;
  std::optional<ShortcutCombo> expected;
};

TEST(ParseShortcut, ReadsModifiersAndAKeyAndRefusesEverythingElse) {
  using K = ShortcutKind;
  // Each combination holds the text as written, the X keysym name, the modifier mask and the kind.
  // The order of modifiers does not matter to the mask, and a repeated one sets its bit once, so
  // Alt+Alt+Space gives kMod1Mask. Key names are the page's and not X's: Enter becomes Return, yet
  // the text Ctrl+Return is refused. RightCmd and Fn carry mask 0 and cannot be combined with
  // another modifier in either order. A bare key, a lower-case letter and a stray space are
  // refused too.
  const ParseCase cases[] = {
      {"Cmd+K", ShortcutCombo{"Cmd+K", "k", kMod4Mask, K::grab}},
      {"Shift+Cmd+Space", ShortcutCombo{"Shift+Cmd+Space", "space", kShiftMask | kMod4Mask, K::grab}},
      {"Cmd+Shift+Space", ShortcutCombo{"Cmd+Shift+Space", "space", kShiftMask | kMod4Mask, K::grab}},
      {"Ctrl+Alt+Shift+Cmd+F20",
       ShortcutCombo{"Ctrl+Alt+Shift+Cmd+F20", "F20", kControlMask | kMod1Mask | kShiftMask | kMod4Mask, K::grab}},
      {"Ctrl+Alt+Space", ShortcutCombo{"Ctrl+Alt+Space", "space", kControlMask | kMod1Mask, K::grab}},
      {"Alt+Alt+Space", ShortcutCombo{"Alt+Alt+Space", "space", kMod1Mask, K::grab}},
      {"Ctrl+PageUp", ShortcutCombo{"Ctrl+PageUp", "Prior", kControlMask, K::grab}},
      {"Ctrl+Enter", ShortcutCombo{"Ctrl+Enter", "Return", kControlMask, K::grab}},
      {"Ctrl+`", ShortcutCombo{"Ctrl+`", "grave", kControlMask, K::grab}},
      {"Ctrl+\\", ShortcutCombo{"Ctrl+\\", "backslash", kControlMask, K::grab}},
      {"RightCmd+Space", ShortcutCombo{"RightCmd+Space", "space", 0, K::right_command}},
      {"Fn+Space", ShortcutCombo{"Fn+Space", "space", 0, K::fn}},
      {"K", std::nullopt},
      {"Cmd+", std::nullopt},
      {"cmd+K", std::nullopt},
      {"Cmd+k", std::nullopt},
      {"Hyper+K", std::nullopt},
      {"Cmd++", std::nullopt},
      {"RightCmd+Shift+K", std::nullopt},
      {"Shift+RightCmd+K", std::nullopt},
      {"Fn+Cmd+K", std::nullopt},
      {"+K", std::nullopt},
      {"Cmd+ K", std::nullopt},
      {"Cmd+F21", std::nullopt},
      {"Ctrl+Return", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_shortcut(c.text), c.expected) << c.text;
}

TEST(ParseShortcut, KnowsTheEightyOneKeyNamesOnce) {
  const auto& names = shortcut_key_names();
  // The total agrees with 26 letters, 10 digits, F1 to F20, 4 arrows, 11 punctuation keys and the
  // 10 named keys from Enter to PageDown in the sample below.
  ASSERT_EQ(names.size(), 81u);
  std::set<std::string_view> seen;
  for (const auto& [name, keysym] : names) {
    // The second member is false when the set already holds the name, which is how a duplicate
    // shows.
    EXPECT_TRUE(seen.insert(name).second) << name;
    // Ties the table to the parser: a name listed here but unknown to parse_shortcut would fail.
    EXPECT_TRUE(parse_shortcut("Ctrl+" + std::string(name))) << name;
  }
  for (const char* name : {"A", "Z", "0", "9", "F1", "F20", "Left", "Down", "[", "]", ",", ".", "/", ";", "'",
                           "`", "-", "=", "\\", "Enter", "Tab", "Space", "Backspace", "Delete", "Escape", "Home",
                           "End", "PageUp", "PageDown"})
    EXPECT_TRUE(seen.count(name)) << name;
}

struct ListCase {
  const char* name;
  Json config;
  std::optional<std::vector<std::string>> expected;
};

TEST(ConfiguredShortcuts, KeepsTheFirstFourShortTexts) {
  const std::string u41(41, 'x'), u40(40, 'x');
  // 20 characters outside the basic plane are 40 UTF-16 units; 21 are 42.
  std::string astral20, astral21;
  // Four bytes a character make astral20 80 bytes long, so a limit counted in bytes would drop the
  // text that has to be kept.
  for (int i = 0; i < 20; ++i) astral20 += "\xF0\x9F\x98\x80";
  astral21 = astral20 + "\xF0\x9F\x98\x80";
  // Unusable entries are skipped before the four are counted: with the second of six texts too
  // long, E+5 moves up to the fourth place and only F+6 is cut. An empty list and a missing one
  // differ, since the first yields an empty vector, which clears the shortcuts, and the second
  // yields no value, which leaves them alone. A list of the wrong type counts as missing.
  const ListCase cases[] = {
      {"six texts, the second too long", {{"shortcuts", {"A+1", u41, "C+3", "D+4", "E+5", "F+6"}}},
       std::vector<std::string>{"A+1", "C+3", "D+4", "E+5"}},
      {"forty units kept", {{"shortcuts", {u40}}}, std::vector<std::string>{u40}},
      {"counted in UTF-16 units", {{"shortcuts", {astral20, astral21}}}, std::vector<std::string>{astral20}},
      {"non-texts skipped", {{"shortcuts", {1, nullptr, "Alt+Space", Json::array()}}},
       std::vector<std::string>{"Alt+Space"}},
      {"empty list clears", {{"shortcuts", Json::array()}}, std::vector<std::string>{}},
      {"missing", {{"accent", "#336699"}}, std::nullopt},
      {"not an array", {{"shortcuts", "Alt+Space"}}, std::nullopt},
      {"not an object", Json::array({"Alt+Space"}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(configured_shortcuts(c.config), c.expected) << c.name;
}

// The keyboard as a table: which combinations other clients hold, and
// whether raw keys can be read.
struct FakeKeys : GlobalKeyGrabs {
  std::set<std::string> held_elsewhere;  // combination texts another client holds
  bool raw_keys = true;
  std::vector<std::string> grabbed;
  std::vector<ShortcutCombo> watched;
  bool grab(const ShortcutCombo& combo) override {
    // A refusal here is what becomes the state "taken".
    if (held_elsewhere.count(combo.text)) return false;
    grabbed.push_back(combo.text);
    return true;
  }
  void release_all() override { grabbed.clear(); }
  bool watch_right_super(const std::vector<ShortcutCombo>& combos) override {
    // Each call replaces the list, and release_all does not touch it. A test that finds watched
    // empty after suspending therefore shows that an empty list was passed in.
    watched = combos;
    // False means that raw keys cannot be read, which turns a right Super shortcut into
    // "unavailable".
    return raw_keys;
  }
};

struct FakePanel : QuickSearchToggle {
  int toggles = 0;
  std::vector<Json> statuses;
  void toggle() override { ++toggles; }
  void emit_status(const Json& payload) override { statuses.push_back(payload); }
};

// One keyboard situation and the states it must give; states holds only the "shortcuts" part of
// the status.
struct StatusCase {
  const char* name;
  std::vector<std::string> shortcuts;
  std::set<std::string> held_elsewhere;
  bool raw_keys;
  bool suspended;
  Json states;
};

TEST(QuickSearchShortcuts, ReportsEachShortcutsState) {
  // The suspended rows show which state wins. Ctrl+Alt+Space is held by another client yet reads
  // "suspended", because no grab is tried. An invalid text stays "invalid" and Fn stays
  // "unavailable", as resuming would not help them. Without raw keys the right Super shortcut
  // reads "unavailable" even while suspended, so that ability has to be asked for then as well.
  const StatusCase cases[] = {
      {"grabbed and refused",
       {"Ctrl+Alt+Space", "Alt+Space", "Cmd+k"},
       {"Alt+Space"},
       true,
       false,
       {{"Alt+Space", "taken"}, {"Cmd+k", "invalid"}, {"Ctrl+Alt+Space", "active"}}},
      {"right Super and Fn",
       {"RightCmd+Space", "Fn+Space"},
       {},
       true,
       false,
       {{"Fn+Space", "unavailable"}, {"RightCmd+Space", "active"}}},
      {"no raw keys", {"RightCmd+Space"}, {}, false, false, {{"RightCmd+Space", "unavailable"}}},
      {"suspended",
       {"Ctrl+Alt+Space", "RightCmd+Space", "Fn+Space", "K"},
       {"Ctrl+Alt+Space"},
       true,
       true,
       {{"Ctrl+Alt+Space", "suspended"}, {"Fn+Space", "unavailable"}, {"K", "invalid"}, {"RightCmd+Space", "suspended"}}},
      {"suspended without raw keys", {"RightCmd+Space"}, {}, false, true, {{"RightCmd+Space", "unavailable"}}},
      {"a text twice has one entry", {"Alt+Space", "Alt+Space"}, {}, true, false, {{"Alt+Space", "active"}}},
  };
  for (const auto& c : cases) {
    FakeKeys keys;
    keys.held_elsewhere = c.held_elsewhere;
    keys.raw_keys = c.raw_keys;
    FakePanel panel;
    QuickSearchShortcuts shortcuts(keys, panel);
    // Set before configuring, so that configure itself has to respect the suspension instead of
    // grabbing first and releasing later.
    shortcuts.set_suspended(c.suspended);
    shortcuts.configure({{"shortcuts", c.shortcuts}});
    ASSERT_FALSE(panel.statuses.empty()) << c.name;
    // The last status is compared because suspending may already have sent one of its own.
    EXPECT_EQ(panel.statuses.back(), (Json{{"shortcuts", c.states}, {"accessibility", true}})) << c.name;
    // What is pushed to the panel and what a caller reads from status() must agree.
    EXPECT_EQ(panel.statuses.back(), shortcuts.status()) << c.name;
  }
}

TEST(QuickSearchShortcuts, SuspendingReleasesEveryGrabAndResumingRegrabs) {
  FakeKeys keys;
  FakePanel panel;
  QuickSearchShortcuts shortcuts(keys, panel);
  shortcuts.configure({{"shortcuts", {"Ctrl+Alt+Space", "Alt+F1", "RightCmd+Space"}}});
  // RightCmd+Space is missing here because it is watched through raw keys and not grabbed.
  EXPECT_EQ(keys.grabbed, (std::vector<std::string>{"Ctrl+Alt+Space", "Alt+F1"}));
  ASSERT_EQ(keys.watched.size(), 1u);

  shortcuts.set_suspended(true);
  EXPECT_TRUE(keys.grabbed.empty());
  EXPECT_TRUE(keys.watched.empty());
  // A press that arrives after suspending is dropped, and it is not saved up: the count after
  // resuming is 1, not 2.
  shortcuts.pressed();
  EXPECT_EQ(panel.toggles, 0);
  const auto statuses = panel.statuses.size();
  shortcuts.set_suspended(true);  // no change: nothing regrabbed, no status
  EXPECT_EQ(panel.statuses.size(), statuses);

  shortcuts.set_suspended(false);
  EXPECT_EQ(keys.grabbed, (std::vector<std::string>{"Ctrl+Alt+Space", "Alt+F1"}));
  EXPECT_EQ(keys.watched.size(), 1u);
  shortcuts.pressed();
  EXPECT_EQ(panel.toggles, 1);
  EXPECT_EQ(panel.statuses.back()["shortcuts"]["Alt+F1"], "active");
}

TEST(QuickSearchShortcuts, AskingForAccessWatchesAgainAndReports) {
  FakeKeys keys;
  keys.raw_keys = false;
  FakePanel panel;
  QuickSearchShortcuts shortcuts(keys, panel);
  // Before any shortcut is configured the page still hears the status.
  shortcuts.request_access();
  ASSERT_EQ(panel.statuses.size(), 1u);
  EXPECT_EQ(panel.statuses.back(), (Json{{"shortcuts", Json::object()}, {"accessibility", true}}));

  shortcuts.configure({{"shortcuts", {"RightCmd+Space", "Alt+F1", "Fn+Space"}}});
  // Raw keys could not be read at the time of configuring, and that answer stands until access is
  // asked for again.
  ASSERT_EQ(shortcuts.status()["shortcuts"]["RightCmd+Space"], "unavailable");
  // The server can report raw keys now: asking again serves the shortcut,
  // and leaves the grabs as they are.
  keys.raw_keys = true;
  // Emptied by hand, so that the entry found below can only come from the next request_access.
  keys.watched.clear();
  shortcuts.request_access();
  // One status for each request_access and one for configure.
  ASSERT_EQ(panel.statuses.size(), 3u);
  EXPECT_EQ(panel.statuses.back()["shortcuts"],
            (Json{{"Alt+F1", "active"}, {"Fn+Space", "unavailable"}, {"RightCmd+Space", "active"}}));
  ASSERT_EQ(keys.watched.size(), 1u);
  EXPECT_EQ(keys.watched[0].text, "RightCmd+Space");
  // FakeKeys appends on each grab, so grabbing again without a release would leave Alt+F1 here
  // twice.
  EXPECT_EQ(keys.grabbed, (std::vector<std::string>{"Alt+F1"}));

  // Suspended, asking watches nothing.
  shortcuts.set_suspended(true);
  shortcuts.request_access();
  EXPECT_TRUE(keys.watched.empty());
  EXPECT_EQ(panel.statuses.back()["shortcuts"]["RightCmd+Space"], "suspended");
}

TEST(QuickSearchShortcuts, AConfigurationWithoutShortcutsChangesNothing) {
  FakeKeys keys;
  FakePanel panel;
  QuickSearchShortcuts shortcuts(keys, panel);
  // The status can be read before any configuration: it then has an empty object of shortcuts, not
  // null.
  EXPECT_EQ(shortcuts.status(), (Json{{"shortcuts", Json::object()}, {"accessibility", true}}));
  shortcuts.configure({{"shortcuts", {"Alt+Space"}}});
  ASSERT_EQ(panel.statuses.size(), 1u);
  shortcuts.configure({{"accent", "#336699"}});
  // A text in place of an array is treated like a missing list and does not clear the grab.
  shortcuts.configure({{"shortcuts", "Ctrl+Space"}});
  EXPECT_EQ(panel.statuses.size(), 1u);
  EXPECT_EQ(keys.grabbed, (std::vector<std::string>{"Alt+Space"}));
  // A new list replaces the old grabs whole.
  shortcuts.configure({{"shortcuts", {"Ctrl+Space"}}});
  // Since grabs are appended, Alt+Space would still stand first if the old ones had not been
  // released before the new list was served.
  EXPECT_EQ(keys.grabbed, (std::vector<std::string>{"Ctrl+Space"}));
  EXPECT_EQ(panel.statuses.back(), (Json{{"shortcuts", {{"Ctrl+Space", "active"}}}, {"accessibility", true}}));
}

}  // namespace
}  // namespace velmar::panels
