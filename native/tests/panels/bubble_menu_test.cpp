// The bubble's menu as data: what it lists and marks from the stored
// settings, and what each choice writes and sets off.
#include <gtest/gtest.h>

#include "panels/bubble_menu.hpp"
#include "support/temp_dir.hpp"

namespace velmar::panels {
namespace {

// Both frames are the same 1440 by 900, so nothing on the display is reserved, and only a display
// at x 0 is primary. Placed at 0, 1440 and 2880, they sit edge to edge.
Monitor display(std::string key, std::string name, double x) {
  Monitor m;
  m.key = std::move(key);
  m.name = std::move(name);
  m.frame = m.visible = {x, 0, 1440, 900};
  m.primary = x == 0;
  return m;
}

// B has an empty name, so the menu needs a fallback title for it, while the stored choice still
// refers to it by key.
const std::vector<Monitor> kTwo{display("A", "Built-in", 0), display("B", "", 1440)};
const std::vector<Monitor> kThree{display("A", "Built-in", 0), display("B", "", 1440), display("C", "Side", 2880)};

// Notes each effect by name in the order it is called. Comparing the whole vector catches a
// missing call, an extra one and a wrong order, such as apply before remember.
struct Recorder : MenuEffects {
  std::vector<std::string> calls;
  void remember_free_centres() override { calls.push_back("remember"); }
  void apply_settings() override { calls.push_back("apply"); }
  void redraw_all() override { calls.push_back("redraw"); }
  void refresh() override { calls.push_back("refresh"); }
  void reload_trays() override { calls.push_back("reload"); }
  void turn_off() override { calls.push_back("off"); }
  void restore_app() override { calls.push_back("show"); }
};

class BubbleMenuTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared: the store needs the directory's path and the
  // settings need the store, so these declarations must stay in sequence.
  test::TempDir dir_;
  PanelSettings store_{dir_.path()};
  BubbleSettings settings_{store_};
  MenuPlatform x11_{false, "not on this desktop"};

  BubbleMenu menu(const std::vector<Monitor>& monitors = kTwo) { return build_bubble_menu(settings_, monitors, x11_); }

  // Returns a reference into the given vector, so the caller must keep that menu alive. When no
  // title matches, the failure is recorded without ending the test, and the static empty item
  // gives the caller something valid to read.
  static const MenuItem& find(const std::vector<MenuItem>& items, const std::string& title) {
    for (const auto& it : items)
      if (it.title == title) return it;
    ADD_FAILURE() << "no item " << title;
    static const MenuItem none;
    return none;
  }
  // Keeps the built menu in held_ because the returned item lives inside it. Another call replaces
  // held_, so an item from an earlier call must not be used afterwards.
  const MenuItem& sub(const std::string& parent, const std::string& title,
                      const std::vector<Monitor>& monitors = kTwo) {
    held_ = menu(monitors);
    return find(find(held_.items, parent).submenu, title);
  }
  static std::vector<std::string> titles(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& it : items) out.push_back(it.separator() ? "-" : it.title);
    return out;
  }
  static std::vector<std::string> checked(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& it : items)
      if (it.checked) out.push_back(it.title);
    return out;
  }

  BubbleMenu held_;
};

using Titles = std::vector<std::string>;

TEST_F(BubbleMenuTest, ListsEveryItemInOrderWithTheDefaultsMarked) {
  const auto m = menu();
  EXPECT_EQ(m.title, "Velmar Bubble");
  EXPECT_EQ(titles(m.items), (Titles{"Size", "Shape", "Position", "Displays", "Lists", "Hide in Screen Recordings", "-",
                                     "Turn Off Bubble", "Show Velmar"}));
  struct Case {
    const char* parent;
    Titles items, marked;
  } cases[] = {
      {"Size", {"Small", "Medium", "Large", "Extra Large"}, {"Medium"}},
      {"Shape", {"Circle", "Squircle", "Rounded Square"}, {"Circle"}},
      {"Position",
       {"Anywhere", "Top Left", "Top Right", "Bottom Left", "Bottom Right", "-", "Drag and Drop"},
       {"Anywhere", "Drag and Drop"}},
      // No stored choice: "All Displays" and every display are marked; a
      // display without a name is listed as "Display".
      {"Displays",
       {"All Displays", "-", "Built-in", "Display", "-", "Hide on All Displays While Velmar Is Visible"},
       {"All Displays", "Built-in", "Display"}},
      {"Lists", {"Inbox", "Next", "-", "Show Lists"}, {"Inbox", "Next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parent);
    const auto& items = find(m.items, c.parent).submenu;
    EXPECT_EQ(titles(items), c.items);
    EXPECT_EQ(checked(items), c.marked);
  }
  EXPECT_EQ(find(m.items, "Turn Off Bubble").tooltip, "Turn it back on in Velmar \u25B8 Settings \u25B8 General.");
}

// 72 and 72.0 both mark Large, so the JSON number type does not matter. An unknown shape falls
// back to Circle, and a displays value that is text instead of an array counts as no choice, which
// leaves both displays marked.
TEST_F(BubbleMenuTest, MarksFollowTheStoredValuesComparedByValue) {
  struct Case {
    const char* key;
    Json value;
    const char* parent;
    Titles marked;
  } cases[] = {
      {"VelmarBubbleSize", 72, "Size", {"Large"}},
      {"VelmarBubbleSize", 72.0, "Size", {"Large"}},
      {"VelmarBubbleSize", 50, "Size", {"Medium"}},
      {"VelmarBubbleShape", "hexagon", "Shape", {"Circle"}},
      {"VelmarBubbleShape", "rounded", "Shape", {"Rounded Square"}},
      {"VelmarBubbleCorner", "top-right", "Position", {"Top Right", "Drag and Drop"}},
      {"VelmarBubbleDragAndDrop", false, "Position", {"Anywhere"}},
      {"VelmarBubbleDisplays", Json::array({"B"}), "Displays", {"Display"}},
      // Only disconnected displays chosen: the main display has the bubble.
      {"VelmarBubbleDisplays", Json::array({"Z"}), "Displays", {"Built-in"}},
      {"VelmarBubbleDisplays", "B", "Displays", {"All Displays", "Built-in", "Display"}},
      {"VelmarBubbleHideEverywhere", true, "Displays",
       {"All Displays", "Built-in", "Display", "Hide on All Displays While Velmar Is Visible"}},
      {"VelmarBubbleShowNext", false, "Lists", {"Inbox"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value.dump());
    store_.set(c.key, c.value);
    held_ = menu();
    EXPECT_EQ(checked(find(held_.items, c.parent).submenu), c.marked);
    // Storing null clears the key for the rows that follow. Otherwise the top-right corner would
    // still be marked in the drag-and-drop row, which expects Anywhere.
    store_.set(c.key, nullptr);
  }
}

// The title follows whether the lists are open, while the item is enabled as long as one list is
// on: in the second row Inbox alone is enough.
TEST_F(BubbleMenuTest, TheListToggleReadsHideWhileOpenAndIsGreyedWithoutAnyList) {
  struct Case {
    bool open, inbox, next;
    const char* title;
    bool enabled;
  } cases[] = {
      {false, true, true, "Show Lists", true},
      {true, true, false, "Hide Lists", true},
      {false, false, false, "Show Lists", false},
  };
  for (const auto& c : cases) {
    store_.set("VelmarBubbleListOpen", c.open);
    store_.set("VelmarBubbleShowInbox", c.inbox);
    store_.set("VelmarBubbleShowNext", c.next);
    held_ = menu();
    // Taken by position, since its title is under test and changes between rows.
    const auto& toggle = find(held_.items, "Lists").submenu.back();
    EXPECT_EQ(toggle.title, c.title);
    EXPECT_EQ(toggle.enabled, c.enabled) << c.title;
  }
}

TEST_F(BubbleMenuTest, RecordingsItemIsGreyedWithItsReasonWhereTheDesktopCannotHideWindows) {
  held_ = menu();
  const auto& greyed = find(held_.items, "Hide in Screen Recordings");
  EXPECT_FALSE(greyed.enabled);
  EXPECT_FALSE(greyed.checked) << "a mark would promise what this desktop does not do";
  EXPECT_EQ(greyed.tooltip, "not on this desktop");
  // Assigning held_ replaces the items that greyed refers to, so its checks have to come before
  // this line. The settings are unchanged, so the mark that now appears was withheld only because
  // of the platform.
  held_ = build_bubble_menu(settings_, kTwo, MenuPlatform{true, ""});
  const auto& live = find(held_.items, "Hide in Screen Recordings");
  EXPECT_TRUE(live.enabled);
  EXPECT_TRUE(live.checked);
}

TEST_F(BubbleMenuTest, EachChoiceWritesItsSettingAndSetsOffWhatFollows) {
  // A row follows one choice from the stored settings to the effects, which must run in the listed
  // order. For example, with nothing stored both displays are marked, so choosing Display leaves
  // only A's key in the array and calls apply.
  struct Case {
    const char* name;
    Json before;  // stored settings first
    const char* parent;  // empty: a top-level item
    const char* title;
    Json after;  // the settings that must then read so (null: absent)
    std::vector<std::string> calls;
  } cases[] = {
      {"a size in free placement keeps the centres", {}, "Size", "Large", {{"VelmarBubbleSize", 72.0}},
       {"remember", "apply"}},
      {"a size in a corner", {{"VelmarBubbleCorner", "top-left"}}, "Size", "Small", {{"VelmarBubbleSize", 40.0}},
       {"apply"}},
      {"a shape", {}, "Shape", "Squircle", {{"VelmarBubbleShape", "squircle"}}, {"redraw"}},
      {"anywhere from a corner keeps the bubbles in place", {{"VelmarBubbleCorner", "top-right"}}, "Position",
       "Anywhere", {{"VelmarBubbleCorner", "free"}}, {"remember", "apply"}},
      {"a corner from free placement", {}, "Position", "Bottom Left", {{"VelmarBubbleCorner", "bottom-left"}},
       {"apply"}},
      {"drag off lays nothing out", {}, "Position", "Drag and Drop", {{"VelmarBubbleDragAndDrop", false}}, {}},
      {"all displays removes the choice", {{"VelmarBubbleDisplays", Json::array({"B"})}}, "Displays",
       "All Displays", {{"VelmarBubbleDisplays", nullptr}}, {"apply"}},
      {"unchecking one of two", {}, "Displays", "Display", {{"VelmarBubbleDisplays", Json::array({"A"})}},
       {"apply"}},
      {"hide everywhere", {}, "Displays", "Hide on All Displays While Velmar Is Visible",
       {{"VelmarBubbleHideEverywhere", true}}, {"refresh"}},
      {"turning a list on opens the lists", {{"VelmarBubbleShowInbox", false}}, "Lists", "Inbox",
       {{"VelmarBubbleShowInbox", true}, {"VelmarBubbleListOpen", true}}, {"reload"}},
      {"turning a list off leaves them closed", {}, "Lists", "Next",
       {{"VelmarBubbleShowNext", false}, {"VelmarBubbleListOpen", nullptr}}, {"reload"}},
      {"show lists", {}, "Lists", "Show Lists", {{"VelmarBubbleListOpen", true}}, {"reload"}},
      {"turn off", {}, "", "Turn Off Bubble", {}, {"off"}},
      {"show the app", {}, "", "Show Velmar", {}, {"show"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own directory and store, so a setting written by one choice cannot change
    // the marks or effects of the next.
    test::TempDir dir;
    PanelSettings store(dir.path());
    BubbleSettings settings(store);
    for (const auto& [k, v] : c.before.items()) store.set(k, v);
    const auto m = build_bubble_menu(settings, kTwo, x11_);
    // An empty parent is recognised by its first character being the terminator. The reference
    // points into m, which has to stay in scope until the choice is made.
    const auto& chosen = *c.parent ? find(find(m.items, c.parent).submenu, c.title) : find(m.items, c.title);
    Recorder effects;
    choose(chosen, settings, kTwo, effects);
    // Only the keys a row names are compared. An expected null matches an absent key, as when All
    // Displays drops the stored array.
    for (const auto& [k, v] : c.after.items()) EXPECT_EQ(store.get(k), v) << k;
    EXPECT_EQ(effects.calls, c.calls);
  }
}

TEST_F(BubbleMenuTest, DisplayChoicesKeepOneDisplayAndDropTheKeyOnceAllAreChosen) {
  struct Case {
    const char* name;
    Json stored;
    const char* title;
    Json after;
    bool writes;
  } cases[] = {
      {"the only marked display changes nothing", Json::array({"B"}), "Display", Json::array({"B"}), false},
      {"the main display standing in for gone ones", Json::array({"Z"}), "Built-in", Json::array({"Z"}), false},
      {"adding one of three", Json::array({"A"}), "Side", Json::array({"A", "C"}), true},
      {"the last unmarked one chooses all", Json::array({"A", "C"}), "Display", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    PanelSettings store(dir.path());
    BubbleSettings settings(store);
    store.set("VelmarBubbleDisplays", c.stored);
    int writes = 0;
    // Registered after the row's value is stored, so that first write is not counted and the total
    // reflects only what choose does.
    store.observe([&](const std::string&) { ++writes; });
    const auto m = build_bubble_menu(settings, kThree, x11_);
    Recorder effects;
    choose(find(find(m.items, "Displays").submenu, c.title), settings, kThree, effects);
    EXPECT_EQ(store.get("VelmarBubbleDisplays"), c.after);
    EXPECT_EQ(writes, c.writes ? 1 : 0);
    EXPECT_EQ(effects.calls, c.writes ? std::vector<std::string>{"apply"} : std::vector<std::string>{});
  }
}

TEST_F(BubbleMenuTest, GreyedListToggleWritesNothing) {
  store_.set("VelmarBubbleShowInbox", false);
  store_.set("VelmarBubbleShowNext", false);
  Recorder effects;
  // Both settings have to be stored before this call, because it builds the menu from them.
  const auto& toggle = sub("Lists", "Show Lists");
  choose(toggle, settings_, kTwo, effects);
  // Null means the key was never written; a stored false would fail here.
  EXPECT_TRUE(store_.get("VelmarBubbleListOpen").is_null());
  EXPECT_TRUE(effects.calls.empty());
}

}  // namespace
}  // namespace velmar::panels
