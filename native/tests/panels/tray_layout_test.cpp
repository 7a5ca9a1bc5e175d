/*
 * Pins down the geometry of the toolbar and tray beside the bubble, the stored tray size, resizing
 * by drag, and the editing keys. The y axis points up, so "below" means smaller y values. Layout
 * returns panel rectangles that are larger than the visible cards, and tray_card gives the card
 * within its panel. A drag passes through tray_edges_at, which picks the edges, and
 * tray_drag_size, which turns the movement into a size; resize_tray then stores it within limits.
 * A dimension of 0 means "not dragged" on that path.
 */
#include <gtest/gtest.h>

#include "panels/bubble_settings.hpp"
#include "panels/panel_keys.hpp"
#include "panels/tray_layout.hpp"
#include "panels/tray_resize.hpp"
#include "support/temp_dir.hpp"

namespace velmar::panels {
namespace {

constexpr Rect kVisible{0, 0, 1440, 875};

TEST(TrayLayout, PlacesToolbarAndTrayRightAlignedBelowABubbleInTheRightThird) {
  // The tray card is 296 by 300 and its right edge meets the disc's at 1300 + 56 = 1356, so it
  // starts at x 1060 and its panel 24 further left, at 1036. Its top is 48 under the disc, at 452,
  // so its bottom is 152 and the panel's is 34 lower, at 118. The toolbar shares the right edge:
  // 1356 - 144 - 14 = 1198.
  const auto out = layout_attachments({{1300, 500, 56, 56}, kVisible, 296, 300, 460, true});
  EXPECT_EQ(out.align, 1);
  EXPECT_TRUE(out.below);
  EXPECT_EQ(out.toolbar_panel, (Rect{1198, 446, 172, 60}));
  ASSERT_TRUE(out.tray_panel);
  EXPECT_EQ(*out.tray_panel, (Rect{1036, 118, 344, 348}));
  EXPECT_EQ(tray_card(out.tray_panel->width, out.tray_panel->height), (Rect{24, 34, 296, 300}));
}

TEST(TrayLayout, ChoosesTheSideAndHeightByTheRoomAroundTheBubble) {
  struct Case {
    const char* name;
    Rect disc;
    double content;
    bool below;
    double tray_height;
  };
  // Rooms: below = disc y - 56; above = 875 - 8 - disc top - 48.
  const Case cases[] = {
      {"top of the display, room below 744", {1300, 800, 56, 56}, 300, true, 300},
      {"room below 44 under a cap of 180, above 544", {1300, 100, 56, 56}, 300, false, 300},
      {"little room on both sides: below on more room, at least 90", {1300, 86, 56, 713}, 300, true, 90},
      {"a short tray fits below whatever the room above", {1300, 100, 56, 56}, 40, true, 40},
      {"the stored maximum caps the content", {1300, 800, 56, 56}, 900, true, 460},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = layout_attachments({c.disc, kVisible, 296, c.content, 460, true});
    EXPECT_EQ(out.below, c.below);
    ASSERT_TRUE(out.tray_panel);
    // The panel adds 34 under the card and 14 over it.
    EXPECT_EQ(out.tray_panel->height, c.tray_height + 48);
  }
}

TEST(TrayLayout, AlignsByDisplayThirdAndKeepsTheTrayOnTheDisplay) {
  struct Case {
    double disc_x;
    int align;
    double toolbar_x;  // panel
    double tray_x;     // panel
  };
  // Four buttons without lists: card 116.
  const Case cases[] = {
      {2, -1, 2 - 14, 8 - 24},  // left third; the tray keeps the left margin
      {700, 0, 728 - 58 - 14, 728 - 148 - 24},  // centred
      {1400, 1, 1456 - 116 - 14, 1440 - 8 - 296 - 24},  // right third; clamped to the right margin
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.disc_x);
    const auto out = layout_attachments({{c.disc_x, 400, 56, 56}, kVisible, 296, 100, 460, false});
    EXPECT_EQ(out.align, c.align);
    EXPECT_EQ(out.toolbar_panel.x, c.toolbar_x);
    // The card has 14 of panel on either side; without lists it is 116 wide, against 144 with
    // them.
    EXPECT_EQ(out.toolbar_panel.width, 116 + 28);
    ASSERT_TRUE(out.tray_panel);
    EXPECT_EQ(out.tray_panel->x, c.tray_x);
  }
  // No content means no tray panel at all, not an empty one.
  EXPECT_FALSE(layout_attachments({{700, 400, 56, 56}, kVisible, 296, 0, 460, true}).tray_panel);
}

TEST(TrayLayout, ContentIsTheCaptureAreaAndTheListsWhileShown) {
  EXPECT_EQ(tray_content_height(true, false, 141), 86);
  // The two parts simply add up: 86 for the capture area and 141 for the lists.
  EXPECT_EQ(tray_content_height(true, true, 141), 227);
  EXPECT_EQ(tray_content_height(false, true, 141), 141);
  EXPECT_EQ(tray_content_height(false, false, 141), 0);
}

TEST(TraySize, ReadsClampedStoredSizesAndStoresDraggedOnesRounded) {
  test::TempDir dir;
  PanelSettings store(dir.path());
  BubbleSettings s(store);
  struct Read {
    Json width, height;
    double want_width, want_height;
  };
  // Sizes of zero or less and values that are no number give the defaults, 296 and 460, while a
  // positive size that is too small is raised to 170 or 120. Width stops at 600, but a height of
  // 5000 is kept. A text counts only if all of it is a number: "300" does, "300 points" does not.
  const Read reads[] = {
      {1000, 5000, 600, 5000}, {50, 50, 170, 120}, {-3, 0, 296, 460}, {nullptr, nullptr, 296, 460},
      {"300", "300", 300, 300}, {"wide", "300 points", 296, 460},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.width.dump());
    store.set(bubble_keys::kTrayWidth, r.width);
    store.set(bubble_keys::kTrayHeight, r.height);
    EXPECT_EQ(s.tray_width(), r.want_width);
    EXPECT_EQ(s.tray_max_height(), r.want_height);
  }
  store.set(bubble_keys::kTrayHeight, 333);
  // The width is limited to 600, and the 0 leaves the stored height of 333 alone.
  s.resize_tray(640.4, 0);
  EXPECT_EQ(store.get(bubble_keys::kTrayWidth), 600);
  EXPECT_EQ(store.get(bubble_keys::kTrayHeight), 333);
  // Stored sizes are whole numbers: 250.5 is rounded up to 251, and 119 is raised to the minimum
  // of 120.
  s.resize_tray(250.5, 119);
  EXPECT_EQ(store.get(bubble_keys::kTrayWidth), 251);
  EXPECT_EQ(store.get(bubble_keys::kTrayHeight), 120);
  s.resize_tray(100, -5);
  EXPECT_EQ(store.get(bubble_keys::kTrayWidth), 170);
  EXPECT_EQ(store.get(bubble_keys::kTrayHeight), 120);
}

TEST(TraySize, TheListToggleNeedsAChosenList) {
  test::TempDir dir;
  PanelSettings store(dir.path());
  BubbleSettings s(store);
  EXPECT_FALSE(s.list_open());
  s.toggle_list();
  EXPECT_TRUE(s.tray_shows_lists());
  store.set(bubble_keys::kShowInbox, false);
  store.set(bubble_keys::kShowNext, false);
  // With neither list chosen there is nothing to show, although the list was opened before.
  EXPECT_FALSE(s.tray_shows_lists());
  s.toggle_list();
  // The toggle ends open here; merely flipping the earlier open state would have closed it.
  EXPECT_TRUE(s.list_open());
}

TEST(TrayResize, OffersOnlyTheEdgesAwayFromTheBubble) {
  using namespace tray_edge;
  const Rect card{24, 34, 296, 300};
  struct Case {
    const char* name;
    int align;
    bool below;
    Point p;
    int edges;
  };
  // The card spans x 24 to 320 and y 34 to 334. The edge that faces the bubble stays fixed, so
  // kFree is the bottom edge (near y 34) for a tray below and the top edge (near 334) for one
  // above. A centred tray can be pulled at both sides.
  const Case cases[] = {
      {"left-aligned: left edge fixed", -1, true, {25, 200}, 0},
      {"left-aligned: right edge free", -1, true, {318, 200}, kRight},
      {"right-aligned: right edge fixed", 1, true, {318, 200}, 0},
      {"right-aligned: left edge free", 1, true, {20, 200}, kLeft},
      {"centred: both sides", 0, true, {30, 200}, kLeft},
      {"below: the bottom edge is free", 0, true, {150, 36}, kFree},
      {"below: the top edge is fixed", 0, true, {150, 332}, 0},
      {"above: the top edge is free", 0, false, {150, 332}, kFree},
      {"bottom-right corner of a centred tray", 0, true, {322, 30}, kRight | kFree},
      {"8 outside the edge is outside the band", 0, true, {24 + 296 + 8, 200}, 0},
      {"7 outside, still in the band", 0, true, {24 - 7, 200}, kLeft},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tray_edges_at(card, c.align, c.below, c.p), c.edges);
  }
  // A corner shows the sideways cursor, although both dimensions follow the drag.
  EXPECT_EQ(resize_cursor(kRight | kFree), ResizeCursor::left_right);
  EXPECT_EQ(resize_cursor(kFree), ResizeCursor::up_down);
  EXPECT_EQ(resize_cursor(0), ResizeCursor::arrow);
}

TEST(TrayResize, TurnsTheDragIntoTheRequestedSize) {
  using namespace tray_edge;
  struct Case {
    const char* name;
    int edges, align;
    bool below;
    double dx, dy, width, height;
  };
  // A centred tray grows on both sides at once, so 10 points of movement add 20 to the width: 296
  // + 20 = 316. An aligned tray has one side fixed and gains just the 10. Dragging the lower edge
  // down is a negative dy, so -30 turns 300 into 330.
  const Case cases[] = {
      {"right edge of a centred tray follows the pointer", kRight, 0, true, 10, 0, 316, 0},
      {"right edge of a left-aligned tray", kRight, -1, true, 10, 0, 306, 0},
      {"left edge outward", kLeft, 1, true, -10, 0, 306, 0},
      {"bottom edge down, below", kFree, 0, true, 0, -30, 0, 330},
      {"top edge up, above", kFree, 0, false, 0, 30, 0, 330},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = tray_drag_size(c.edges, 296, 300, c.dx, c.dy, c.align, c.below);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
  }
}

TEST(PanelKeys, MapsTheEditingShortcutsOnly) {
  struct Case {
    bool control, shift, other;
    char key;
    std::optional<EditAction> action;
  };
  // Shift separates redo from undo but makes no difference to paste. Any further modifier cancels
  // the match, so Control with another one and v is left alone.
  const Case cases[] = {
      {true, false, false, 'x', EditAction::cut},    {true, true, false, 'v', EditAction::paste},
      {true, false, false, 'a', EditAction::select_all}, {true, false, false, 'z', EditAction::undo},
      {true, true, false, 'z', EditAction::redo},    {true, false, true, 'v', std::nullopt},
      {false, false, false, 'c', std::nullopt},      {true, false, false, 'q', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(panel_edit_action(c.control, c.shift, c.other, c.key), c.action);
  }
}

}  // namespace
}  // namespace velmar::panels
