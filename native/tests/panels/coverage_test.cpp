#include <gtest/gtest.h>

#include "panels/coverage.hpp"

namespace velmar::panels {
namespace {

// A 320 x 200 window puts the grid's samples at 5, 15, ... on both axes.
const Rect kWindow{0, 0, 320, 200};
const std::vector<Rect> kScreen{{0, 0, 1440, 900}};

StackedWindow foreign(Rect frame) { return {frame, false, 0, 1}; }

// Every row but the first hidden, and the first from `from_x` on: the
// samples of row 0 left of `from_x` stay uncovered.
std::vector<StackedWindow> all_but_first_row_start(double from_x) {
  return {foreign({0, 10, 320, 190}), foreign({from_x, 0, 320, 10})};
}

TEST(PanelCoverage, DecidesFromTheSampleGrid) {
  struct Case {
    const char* name;
    Rect window;
    std::vector<Rect> screens;
    std::vector<StackedWindow> above;
    int total, visible;
    bool covered;
  } cases[] = {
      {"nothing above", kWindow, kScreen, {}, 640, 640, false},
      {"another program's window over all of it", kWindow, kScreen, {foreign({-5, -5, 400, 300})}, 640, 0, true},
      {"19 of 640 uncovered still counts as covered", kWindow, kScreen, all_but_first_row_start(190), 640, 19, true},
      {"20 of 640 uncovered counts as visible", kWindow, kScreen, all_but_first_row_start(200), 640, 20, false},
      {"this program's own windows never cover", kWindow, kScreen, {{{0, 0, 320, 200}, true, 0, 1}}, 640, 640,
       false},
      {"a window kept above others never covers", kWindow, kScreen, {{{0, 0, 320, 200}, false, 1, 1}}, 640, 640,
       false},
      {"a fully transparent window never covers", kWindow, kScreen, {{{0, 0, 320, 200}, false, 0, 0}}, 640, 640,
       false},
      {"a nearly transparent one does", kWindow, kScreen, {{{0, 0, 320, 200}, false, 0, 0.01}}, 640, 0, true},
      // The frame's maximum edge lies outside it: samples at x = 5 stay
      // uncovered by a frame ending at 5.
      {"maximum edges are outside", kWindow, kScreen, {foreign({0, 0, 5, 200})}, 640, 640, false},
      {"minimum edges are inside", kWindow, kScreen, {foreign({5, 0, 315, 200})}, 640, 0, true},
      // Half the window is left of the only screen: only the on-screen half
      // is judged, and that half is hidden.
      {"off-screen samples are left out", {-160, 0, 320, 200}, kScreen, {foreign({0, 0, 160, 200})}, 320, 0, true},
      {"a window on no screen counts as covered", {2000, 0, 320, 200}, kScreen, {}, 0, 0, true},
      {"samples on a second screen count", {1280, 0, 320, 200}, {{0, 0, 1440, 900}, {1440, 0, 1920, 1080}},
       {foreign({0, 0, 1440, 900})}, 640, 320, false},
  };
  for (const auto& c : cases) {
    const auto count = count_coverage(c.window, c.screens, c.above);
    EXPECT_EQ(count.total, c.total) << c.name;
    EXPECT_EQ(count.visible, c.visible) << c.name;
    EXPECT_EQ(mostly_covered(c.window, c.screens, c.above), c.covered) << c.name;
  }
}

TEST(PanelCoverage, SeveralWindowsTogetherCoverWhatNoneDoesAlone) {
  const std::vector<StackedWindow> halves{foreign({0, 0, 160, 200}), foreign({160, 0, 160, 200})};
  EXPECT_FALSE(mostly_covered(kWindow, kScreen, {halves[0]}));
  EXPECT_FALSE(mostly_covered(kWindow, kScreen, {halves[1]}));
  EXPECT_TRUE(mostly_covered(kWindow, kScreen, halves));
}

}  // namespace
}  // namespace velmar::panels
