#include <gtest/gtest.h>

#include "panels/bubble_placement.hpp"
#include "panels/bubble_shape.hpp"
#include "panels/geometry.hpp"

namespace velmar::panels {
namespace {

TEST(PanelGeometry, ConvertsToWindowCoordinatesAndBack) {
  // A 76-point panel at y-up (1358, 399.5) on a 900-high desktop has its top
  // 900 - 399.5 - 76 from the top.
  const Rect up{1358, 399.5, 76, 76};
  EXPECT_EQ(to_gdk(up, 900), (Rect{1358, 424.5, 76, 76}));
  EXPECT_EQ(from_gdk(to_gdk(up, 900), 900), up);
  EXPECT_EQ(point_from_gdk({10, 0}, 900), (Point{10, 900}));
}

TEST(PanelGeometry, ContainsKeepsMinimumEdgesAndDropsMaximumOnes) {
  const Rect r{0, 0, 1440, 900};
  struct Case {
    Point p;
    bool inside;
  } cases[] = {{{0, 0}, true}, {{1439.5, 899.5}, true}, {{1440, 10}, false}, {{10, 900}, false}, {{-0.1, 5}, false}};
  for (const auto& c : cases) EXPECT_EQ(contains(r, c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(PanelGeometry, PointTextsRoundTripAndDamagedOnesReadAsNone) {
  EXPECT_EQ(point_text({1410, 520}), "{1410, 520}");
  EXPECT_EQ(parse_point_text("{1410, 520}"), (Point{1410, 520}));
  EXPECT_EQ(parse_point_text("{-3.5,7.25}"), (Point{-3.5, 7.25}));
  EXPECT_EQ(parse_point_text(point_text({1386.5, 437.5})), (Point{1386.5, 437.5}));
  for (const char* bad : {"", "{}", "{12}", "left"}) EXPECT_FALSE(parse_point_text(bad)) << bad;
}

TEST(PanelGeometry, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(round_half_away(2.5), 3);
  EXPECT_EQ(round_half_away(-2.5), -3);
  EXPECT_EQ(round_half_away(2.49), 2);
}

Monitor display(std::string key, Rect frame, Rect visible, bool primary = false) {
  return Monitor{std::move(key), frame, visible, primary};
}

TEST(BubblePlacement, ChoosesTargetDisplays) {
  const std::vector<Monitor> all{display("A", {0, 0, 1440, 900}, {0, 0, 1440, 875}),
                                 display("B", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, true)};
  auto keys = [](const std::vector<Monitor>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) out.push_back(m.key);
    return out;
  };
  using Keys = std::vector<std::string>;
  EXPECT_EQ(keys(target_monitors(all, std::nullopt)), (Keys{"A", "B"}));
  EXPECT_EQ(keys(target_monitors(all, Keys{"B"})), (Keys{"B"}));
  EXPECT_EQ(keys(target_monitors(all, Keys{"B", "A"})), (Keys{"A", "B"}));
  // Nothing chosen is connected: the main display alone.
  EXPECT_EQ(keys(target_monitors(all, Keys{})), (Keys{"B"}));
  EXPECT_EQ(keys(target_monitors(all, Keys{"gone"})), (Keys{"B"}));
  EXPECT_TRUE(target_monitors({}, Keys{"gone"}).empty());
}

TEST(BubblePlacement, FixedCornersSitSixFromTheVisibleEdges) {
  const Rect visible{0, 25, 1440, 850};
  const double side = 76;
  struct Case {
    const char* corner;
    Point origin;
  } cases[] = {{"top-left", {6, 25 + 850 - 76 - 6}},
               {"top-right", {1440 - 76 - 6, 25 + 850 - 76 - 6}},
               {"bottom-left", {6, 31}},
               {"bottom-right", {1358, 31}},
               {"middle", {1358, 31}}};
  for (const auto& c : cases) EXPECT_EQ(corner_origin(c.corner, visible, side), c.origin) << c.corner;
}

TEST(BubblePlacement, FreeOriginTakesTheFirstCentreOnTheDisplay) {
  const Monitor m = display("A", {0, 0, 1440, 900}, {0, 0, 1440, 875});
  const double side = 76;
  const Point fallback{1358, 399.5};
  using Centres = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    Centres centres;
    std::string any;
    Point origin;
  } cases[] = {
      {"nothing stored", {}, "", fallback},
      {"own centre", {{"A", "{700, 400}"}}, "", {662, 362}},
      {"another display's centre is not used", {{"B", "{700, 400}"}}, "", fallback},
      {"any-display centre as the fallback", {}, "{100, 200}", {62, 162}},
      {"own centre off the display gives way", {{"A", "{5000, 400}"}}, "{100, 200}", {62, 162}},
      {"on the maximum x edge is outside", {{"A", "{1440, 400}"}}, "", fallback},
      {"damaged text", {{"A", "centre"}}, "", fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(free_origin(m, c.centres, c.any, side), c.origin) << c.name;
}

TEST(BubblePlacement, DragThresholdAndClampKeepTheCentreOnTheDisplay) {
  EXPECT_FALSE(passes_drag_threshold({100, 100}, {102, 100}));
  EXPECT_FALSE(passes_drag_threshold({100, 100}, {102, 102}));  // 2.83
  EXPECT_TRUE(passes_drag_threshold({100, 100}, {103, 100}));
  EXPECT_TRUE(passes_drag_threshold({100, 100}, {100, 97}));

  const Rect frame{0, 0, 1440, 900};
  const double side = 76;
  struct Case {
    Point origin, clamped;
  } cases[] = {{{500, 500}, {500, 500}},
               {{5000, 500}, {1440 - 38 - 1, 500}},
               {{-500, -500}, {-38, -38}},
               {{500, 5000}, {500, 900 - 38 - 1}}};
  for (const auto& c : cases) {
    const Point p = clamp_drag_origin(c.origin, frame, side);
    EXPECT_EQ(p, c.clamped);
    EXPECT_TRUE(contains(frame, centre_of(p, side)));
  }
}

TEST(BubbleShape, SquircleTraces144PointsWithinItsRectangle) {
  const Rect r{10, 10, 56, 56};
  const auto pts = squircle_points(r);
  ASSERT_EQ(pts.size(), 144u);
  EXPECT_DOUBLE_EQ(pts[0].x, 66);  // t = 0: the right edge
  EXPECT_DOUBLE_EQ(pts[0].y, 38);
  EXPECT_NEAR(pts[36].y, 66, 1e-9);  // t = pi/2: the top edge
  // At 45 degrees the point lies beyond the circle's, nearer the corner.
  const double circle = 28 * std::cos(std::numbers::pi / 4);
  EXPECT_GT(pts[18].x - 38, circle);
  for (const auto& p : pts) {
    EXPECT_GE(p.x, 10 - 1e-9);
    EXPECT_LE(p.x, 66 + 1e-9);
  }
}

}  // namespace
}  // namespace velmar::panels
