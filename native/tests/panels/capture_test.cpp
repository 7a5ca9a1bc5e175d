/*
 * Checks the bubble's toolbar, the destinations offered for a new file and the quick capture field
 * by comparing results for fixed inputs. The hit test returns button ids, and ToolbarPointer takes
 * such ids for a press and a release and turns them into an action. JSON loaded into a BubbleFeed
 * yields the destination menu and tells whether an earlier target still exists. A
 * CaptureDestination carries the ids and label that the menu, the symbols and the final request
 * share.
 */
#include <gtest/gtest.h>

#include "panels/bubble_toolbar.hpp"
#include "panels/capture_destinations.hpp"
#include "panels/quick_capture.hpp"

namespace velmar::panels {
namespace {

// Buttons are 26 wide and start every 28 from x 17, so AI Chat in fifth place is at 17 + 4 * 28 =
// 129. Without the list button the others move one place left but keep their ids. A button that is
// not shown, or an unknown number, gives an empty rect.
TEST(BubbleToolbar, PlacesTheButtonsAlongTheRowWithOrWithoutTheListButton) {
  struct Case {
    bool lists;
    int button;
    Rect rect;
  } cases[] = {
      {true, toolbar::kLists, {17, 17, 26, 26}},   {true, toolbar::kNewFile, {45, 17, 26, 26}},
      {true, toolbar::kAiChat, {129, 17, 26, 26}}, {false, toolbar::kNewFile, {17, 17, 26, 26}},
      {false, toolbar::kPlanner, {45, 17, 26, 26}}, {false, toolbar::kLists, {}},
      {true, 7, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(toolbar_button_rect(c.lists, c.button), c.rect) << c.lists << " " << c.button;
  EXPECT_EQ(toolbar_buttons(false), (std::vector<int>{1, 2, 3, 4}));
}

// The far edges do not count. The first button covers x 17 to 43, so it is hit from 16 up to but
// not including 44. New File's area starts at exactly 44, so neighbouring areas meet without a gap
// or an overlap.
TEST(BubbleToolbar, HitAreasReachOnePointAsideAndThreeAboveAndBelow) {
  struct Case {
    const char* name;
    bool lists;
    Point p;
    int button;
  } cases[] = {
      {"2 below the first button", true, {30, 15}, toolbar::kLists},
      {"just under 3 above it", true, {30, 45.9}, toolbar::kLists},
      {"3 above it: the far edge is outside", true, {30, 46}, toolbar::kNone},
      {"2 left of the first button", true, {15, 30}, toolbar::kNone},
      {"1 left of the first button", true, {16, 30}, toolbar::kLists},
      {"the gap's first half", true, {43.5, 30}, toolbar::kLists},
      {"the gap's middle", true, {44, 30}, toolbar::kNewFile},
      {"just inside 1 right of the last button", true, {155.5, 30}, toolbar::kAiChat},
      {"1 right of the last button", true, {156, 30}, toolbar::kNone},
      {"no list button: the first is New File", false, {20, 30}, toolbar::kNewFile},
      {"no list button: the fifth place", false, {140, 30}, toolbar::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(toolbar_button_at(c.lists, c.p), c.button) << c.name;
  // No x between the first and the last button misses.
  for (double x = 16; x < 156; x += 0.25) EXPECT_NE(toolbar_button_at(true, {x, 30}), toolbar::kNone) << x;
}

TEST(BubbleToolbar, SymbolsTipsAndHighlightsFollowTheBubblesState) {
  // The second flag makes the list button active and changes its tooltip. The third and fourth
  // each make New File active, and the fourth also turns its plus into a checkmark.
  const ToolbarState closed{}, open{true, true, false, false}, capturing{true, false, true, false},
      confirming{true, false, false, true};
  EXPECT_EQ(toolbar_tooltip(toolbar::kLists, closed), "Show Inbox and Next");
  EXPECT_EQ(toolbar_tooltip(toolbar::kLists, open), "Hide Inbox and Next");
  EXPECT_EQ(toolbar_tooltip(toolbar::kNewFile, closed), "New File");
  EXPECT_EQ(toolbar_tooltip(toolbar::kPlanner, closed), "Open Planner");
  EXPECT_EQ(toolbar_tooltip(toolbar::kBrowser, closed), "Open Browser");
  EXPECT_EQ(toolbar_tooltip(toolbar::kAiChat, closed), "Open AI Chat");
  EXPECT_EQ(toolbar_tooltip(toolbar::kNone, closed), "");
  EXPECT_EQ(toolbar_symbol(toolbar::kNewFile, closed), "plus");
  EXPECT_EQ(toolbar_symbol(toolbar::kNewFile, confirming), "checkmark");
  EXPECT_EQ(toolbar_symbol(toolbar::kLists, closed), "list.bullet");
  EXPECT_TRUE(toolbar_button_active(toolbar::kLists, open));
  EXPECT_FALSE(toolbar_button_active(toolbar::kLists, capturing));
  EXPECT_TRUE(toolbar_button_active(toolbar::kNewFile, capturing));
  EXPECT_TRUE(toolbar_button_active(toolbar::kNewFile, confirming));
  EXPECT_FALSE(toolbar_button_active(toolbar::kPlanner, open));
  // The second flag weighs more than the first: alone they give 0.16 and 0.055, and together 0.2,
  // which is a value of its own and not their sum.
  EXPECT_EQ(toolbar_fill_alpha(true, true), 0.2);
  EXPECT_EQ(toolbar_fill_alpha(false, true), 0.16);
  EXPECT_EQ(toolbar_fill_alpha(true, false), 0.055);
  EXPECT_EQ(toolbar_fill_alpha(false, false), 0);
  EXPECT_EQ(toolbar_symbol_alpha(false, true), 1.0);
  EXPECT_EQ(toolbar_symbol_alpha(true, false), 0.92);
  EXPECT_EQ(toolbar_symbol_alpha(false, false), 0.62);
}

TEST(BubbleToolbar, AClickNeedsThePressAndReleaseOnTheSameButton) {
  struct Case {
    const char* name;
    int down, up;
    ToolbarAction action;
    std::string view;
  } cases[] = {
      {"lists", toolbar::kLists, toolbar::kLists, ToolbarAction::toggle_list, ""},
      {"new file", toolbar::kNewFile, toolbar::kNewFile, ToolbarAction::toggle_capture, ""},
      {"planner", toolbar::kPlanner, toolbar::kPlanner, ToolbarAction::open_view, "planner"},
      {"browser", toolbar::kBrowser, toolbar::kBrowser, ToolbarAction::open_view, "browser"},
      {"ai", toolbar::kAiChat, toolbar::kAiChat, ToolbarAction::open_view, "ai"},
      {"browser released on ai", toolbar::kBrowser, toolbar::kAiChat, ToolbarAction::none, ""},
      {"pressed outside, released on a button", toolbar::kNone, toolbar::kPlanner, ToolbarAction::none, ""},
      {"outside both times", toolbar::kNone, toolbar::kNone, ToolbarAction::none, ""},
  };
  for (const auto& c : cases) {
    ToolbarPointer p;
    p.down(c.down);
    const auto click = p.up(c.up);
    EXPECT_EQ(click.action, c.action) << c.name;
    EXPECT_EQ(click.view, c.view) << c.name;
    // The press is forgotten even after a release that did nothing, so it cannot pair with a later
    // one.
    EXPECT_EQ(p.pressed(), toolbar::kNone) << c.name;
  }
  // set_hovered reports whether the value changed. A new pointer hovers over nothing, so setting
  // kNone first returns false.
  ToolbarPointer p;
  EXPECT_FALSE(p.set_hovered(toolbar::kNone));
  EXPECT_TRUE(p.set_hovered(toolbar::kLists));
  EXPECT_FALSE(p.set_hovered(toolbar::kLists));
}

// EXPECT is needed here, because the fatal ASSERT macros cannot be used in a function that returns
// a value.
BubbleFeed feed_of(const Json& j) {
  BubbleFeed f;
  EXPECT_TRUE(f.accept(j.dump()));
  return f;
}

// Mixes good records with malformed ones: numeric ids, a folder without a name, plain text among
// the folders, and text where the folder array belongs. The feed as a whole must still be
// accepted.
const Json kFeed{
    {"projects",
     {{{"id", "p"}, {"name", "Plans"}, {"folders", {{{"id", "g1"}, {"name", "Drafts"}}, {{"id", "g2"}, {"name", "Done"}}}}},
      {{"id", "q"}, {"name", "Quiet"}},
      {{"id", 5}, {"name", "Numbered"}},
      {{"id", "r"}, {"name", "Odd"}, {"folders", {{{"id", "g9"}}, "text"}}},
      {{"id", "s"}, {"name", "Flat"}, {"folders", "none"}}}},
    {"rootFolders", {{{"id", "loose"}, {"name", "Loose"}}, {{"id", 3}, {"name", "Bad"}}}}};

// A folder id that is not empty decides alone: g1 is found under p although the target says q. The
// Project id counts only without a folder, so p with the unknown folder nope does not exist even
// though p is listed.
TEST(CaptureDestinations, SurviveANewFeedWhileItStillOffersThem) {
  struct Case {
    const char* name;
    CaptureDestination target;
    bool exists;
  } cases[] = {
      {"a listed Project", {"q", std::nullopt, "Quiet"}, true},
      {"a Project that is gone", {"gone", std::nullopt, "Gone"}, false},
      {"a Project with an empty folder id", {"q", "", "Quiet"}, true},
      {"a Project id given as a number is never text", {"5", std::nullopt, "Numbered"}, false},
      {"a folder under its Project", {"p", "g2", "Plans › Done"}, true},
      {"a folder moved to another Project", {"q", "g1", "Quiet › Drafts"}, true},
      {"a folder now outside every Project", {"p", "loose", "Plans › Loose"}, true},
      {"a folder without a name still counts", {"r", "g9", "Odd › ?"}, true},
      {"a folder that is gone", {"p", "g3", "Plans › Gone"}, false},
      {"a folder record is not its Project", {"p", "nope", "Plans › Nope"}, false},
  };
  const BubbleFeed feed = feed_of(kFeed);
  for (const auto& c : cases) EXPECT_EQ(destination_exists(feed, c.target), c.exists) << c.name;
  EXPECT_FALSE(destination_exists(BubbleFeed{}, {"q", std::nullopt, "Quiet"}));
}

// No target means the Inbox. The label is the text kept in the target, so it needs no feed.
TEST(CaptureDestinations, LabelsAndSymbolsByKind) {
  struct Case {
    const char* name;
    std::optional<CaptureDestination> target;
    std::string label, symbol;
  } cases[] = {
      {"the Inbox", std::nullopt, "Inbox", "tray"},
      {"a Project", CaptureDestination{"q", std::nullopt, "Quiet"}, "Quiet", "square.stack"},
      {"a folder in a Project", CaptureDestination{"p", "g1", "Plans › Drafts"}, "Plans › Drafts", "folder"},
      {"a folder outside", CaptureDestination{std::nullopt, "loose", "Loose"}, "Loose", "folder"},
      {"an empty folder id", CaptureDestination{"q", "", "Quiet"}, "Quiet", "square.stack"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(destination_label(c.target), c.label) << c.name;
    EXPECT_EQ(destination_symbol(c.target), c.symbol) << c.name;
  }
}

// Flattens a menu into one string so that order, nesting and marks are compared together. Each
// item is title(symbol), then ✓ for checked, − for mixed, and its submenu in brackets.
std::string outline(const std::vector<DestinationMenuItem>& items) {
  std::string out;
  for (const auto& i : items) {
    if (i.separator) {
      out += "---;";
      continue;
    }
    out += i.title + "(" + i.symbol + ")";
    if (i.checked) out += "✓";
    if (i.mixed) out += "−";
    if (!i.submenu.empty()) out += "[" + outline(i.submenu) + "]";
    out += ";";
  }
  return out;
}

// A Project with folders opens a submenu that starts with the Project itself, and is mixed when
// the choice lies inside it. Numbered is left out for its numeric id, Odd keeps a submenu without
// its nameless folder, and Flat has none.
TEST(CaptureDestinations, TheMenuOffersTheFeedsDestinationsWithSubmenusAndMarks) {
  struct Case {
    const char* name;
    Json feed;
    std::optional<CaptureDestination> chosen;
    std::string outline;
  } cases[] = {
      {"no Projects and no folders", Json::object(), std::nullopt, "Inbox(tray)✓;"},
      {"the whole feed, nothing chosen", kFeed, std::nullopt,
       "Inbox(tray)✓;---;Plans(square.stack)[Plans(square.stack);---;Drafts(folder);Done(folder);];"
       "Quiet(square.stack);Odd(square.stack)[Odd(square.stack);---;];Flat(square.stack);---;Loose(folder);"},
      {"the second folder chosen", kFeed, CaptureDestination{"p", "g2", "Plans › Done"},
       "Inbox(tray);---;Plans(square.stack)−[Plans(square.stack);---;Drafts(folder);Done(folder)✓;];"
       "Quiet(square.stack);Odd(square.stack)[Odd(square.stack);---;];Flat(square.stack);---;Loose(folder);"},
      {"a Project with folders chosen itself", kFeed, CaptureDestination{"p", std::nullopt, "Plans"},
       "Inbox(tray);---;Plans(square.stack)−[Plans(square.stack)✓;---;Drafts(folder);Done(folder);];"
       "Quiet(square.stack);Odd(square.stack)[Odd(square.stack);---;];Flat(square.stack);---;Loose(folder);"},
      {"only root folders", Json{{"rootFolders", {{{"id", "loose"}, {"name", "Loose"}}}}},
       CaptureDestination{std::nullopt, "loose", "Loose"}, "Inbox(tray);---;Loose(folder)✓;"},
  };
  for (const auto& c : cases) EXPECT_EQ(outline(destination_menu(feed_of(c.feed), c.chosen)), c.outline) << c.name;
  // The folder's record names its Project and both names.
  const auto menu = destination_menu(feed_of(kFeed), std::nullopt);
  // Index 2 is Plans, after the Inbox and a separator. It has no target of its own; the Project is
  // chosen through the submenu's first item.
  EXPECT_EQ(menu[2].target, std::nullopt);
  EXPECT_EQ(menu[2].submenu[3].target, (CaptureDestination{"p", "g2", "Plans › Done"}));
  EXPECT_EQ(menu[2].submenu[0].target, (CaptureDestination{"p", std::nullopt, "Plans"}));
  EXPECT_EQ(menu.back().target, (CaptureDestination{std::nullopt, "loose", "Loose"}));
}

// The field starts at 42 and leaves 14 on the right: 296 - 42 - 14 = 240. At a width of 40 that
// would be -16, so it is held at 0.
TEST(QuickCapture, TheFieldChipAndHintsFitTheArea) {
  EXPECT_EQ(capture_field_rect(296, 86), (Rect{42, 48, 240, 22}));
  EXPECT_EQ(capture_field_rect(40, 86), (Rect{42, 48, 0, 22}));
  EXPECT_EQ(capture_pencil_centre(86), (Point{26, 60}));
  struct Case {
    double label, width, chip;
  } chips[] = {{30, 296, 80}, {120, 296, 170}, {200, 296, 170}, {120, 180, 152}};
  // The chip is the label plus 50, limited to 170 and to the area less 14 on both sides. A label
  // of 200 is cut to 170, and in a width of 180 a label of 120 is cut to 152.
  for (const auto& c : chips) EXPECT_EQ(capture_chip_rect(c.label, c.width), (Rect{14, 14, c.chip, 24})) << c.label;
  EXPECT_EQ(capture_placeholder("Plans › Done"), "New file in Plans › Done…");

  // Two hints of 10 + 4 + 30 + 12 = 56 each: 112 in all.
  const std::vector<HintWidths> widths{{10, 30}, {10, 30}};
  // Hints keep their order but line up on the right. The second key is at 236 and its word at 236
  // + 10 + 4 = 250; the first hint lies 56 further left. Each rect is 1 wider than its text.
  const auto placed = place_capture_hints({14, 14, 80, 24}, 296, widths);
  // Has to end the test on failure, since the lines below read the optional.
  ASSERT_TRUE(placed);
  EXPECT_EQ((*placed)[1].word, (Rect{250, 14, 31, 24}));
  EXPECT_EQ((*placed)[1].key, (Rect{236, 14, 11, 24}));
  EXPECT_EQ((*placed)[0].word, (Rect{194, 14, 31, 24}));
  EXPECT_EQ((*placed)[0].key, (Rect{180, 14, 11, 24}));
  // The hints start at 180 and need 12 clear of the chip. A chip starting at 14 may be 154 wide,
  // ending at 168, but at 155 no hint is placed at all.
  struct Fit {
    double chip_width, width;
    bool shown;
  } fits[] = {{170, 296, false}, {80, 296, true}, {154, 296, true}, {155, 296, false}};
  for (const auto& f : fits)
    EXPECT_EQ(place_capture_hints({14, 14, f.chip_width, 24}, f.width, widths).has_value(), f.shown) << f.chip_width;
}

// Tabs, line breaks, no-break and ideographic spaces are trimmed from both ends, and a name left
// empty becomes Untitled. The é€ row has multi-byte characters at its ends, which must keep all
// their bytes.
TEST(QuickCapture, TheRequestCarriesTheTrimmedNameAndTheDestinationsIds) {
  struct Case {
    const char* name;
    std::string text;
    bool open;
    std::optional<CaptureDestination> target;
    Json request;
  } cases[] = {
      {"two spaces", "  ", true, std::nullopt, {{"name", "Untitled"}, {"open", true}}},
      {"line breaks and tabs", "\n\tIdeas \r\n", false, std::nullopt, {{"name", "Ideas"}, {"open", false}}},
      {"wide spaces", "\u3000Notes\u00a0", true, std::nullopt, {{"name", "Notes"}, {"open", true}}},
      {"inner spaces stay", " a  b ", true, std::nullopt, {{"name", "a  b"}, {"open", true}}},
      {"non-space ends stay", "é€", true, std::nullopt, {{"name", "é€"}, {"open", true}}},
      {"a Project", "x", true, CaptureDestination{"q", std::nullopt, "Quiet"},
       {{"name", "x"}, {"open", true}, {"projectId", "q"}}},
      {"a folder in a Project", "x", true, CaptureDestination{"p", "g1", "Plans › Drafts"},
       {{"name", "x"}, {"open", true}, {"projectId", "p"}, {"groupId", "g1"}}},
      {"a folder outside", "x", false, CaptureDestination{std::nullopt, "loose", "Loose"},
       {{"name", "x"}, {"open", false}, {"groupId", "loose"}}},
  };
  // The whole object is compared, so an id the target lacks must be missing from the request, not
  // sent as null.
  for (const auto& c : cases) EXPECT_EQ(capture_request(c.text, c.open, c.target), c.request) << c.name;
}

}  // namespace
}  // namespace velmar::panels
