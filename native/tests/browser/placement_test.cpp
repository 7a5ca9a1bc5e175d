// The page rectangle the interface sends and the strip placed from it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "browser/bounds.hpp"
#include "browser/page_refresh.hpp"

namespace velmar::browser {
namespace {

TEST(BrowserBounds, AcceptsOnlyFiniteSidesFromOneTo20000) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Bounds b;
    bool ok;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, true},           {{-100, -5, 20000, 20000}, true}, {{0, 0, 0.5, 10}, false},
      {{0, 0, 10, 0.5}, false},       {{0, 0, 20000.5, 10}, false},     {{0, 0, 10, 20000.5}, false},
      {{inf, 0, 10, 10}, false},      {{0, -inf, 10, 10}, false},       {{nan, 0, 10, 10}, false},
      {{0, 0, nan, 10}, false},       {{0, 0, -10, 10}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(bounds_acceptable(c.b), c.ok) << c.b.x << " " << c.b.width;
}

TEST(BrowserBounds, DecodesTheRecordStrictly) {
  auto ok = decode_bounds(nlohmann::json::parse(R"({"x":-3,"y":2.5,"width":800,"height":600,"pillTop":true,"z":1})"),
                          "browser_show");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, (Bounds{-3, 2.5, 800, 600, true}));
  EXPECT_FALSE(decode_bounds(nlohmann::json::parse(R"({"x":0,"y":0,"width":1,"height":1})"), "browser_show")
                   ->pill_top);
  const char* refused[] = {
      R"({"y":0,"width":1,"height":1})", R"({"x":"0","y":0,"width":1,"height":1})",
      R"({"x":0,"y":0,"width":1,"height":null})", R"({"x":0,"y":0,"width":1,"height":1,"pillTop":1})", R"([])",
  };
  for (const char* text : refused) {
    auto r = decode_bounds(nlohmann::json::parse(text), "browser_set_bounds");
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().rfind("invalid args `bounds` for command `browser_set_bounds`: ", 0), 0u) << r.error();
  }
}

TEST(ControlsStrip, IsCentredOnThePageAtItsTopOrBottom) {
  struct Case {
    Bounds b;
    Rect strip;
  };
  const Case cases[] = {
      {{0, 0, 1000, 700, false}, {220, 640, 560, 44}},
      {{0, 0, 1000, 700, true}, {220, 12, 560, 44}},
      {{50, 0, 100, 300, false}, {40, 240, 120, 44}},   // narrower than 152: overhangs both sides
      {{10, 20, 400, 300, false}, {26, 260, 368, 44}},  // between the limits: 32 narrower than the page
      {{-200, -50, 152, 100, true}, {-184, -38, 120, 44}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pill_rect(c.b), c.strip) << c.b.x << "," << c.b.width;
    EXPECT_EQ(page_rect(c.b), (Rect{c.b.x, c.b.y, c.b.width, c.b.height}));
  }
}

TEST(PointerActivity, CountsMovesOverThePageWhileTheWindowHasTheFocus) {
  const Bounds page{100, 50, 400, 300};
  struct Case {
    std::optional<Point> previous;
    Point now;
    bool focused;
    bool activity;
  };
  const Case cases[] = {
      {Point{200, 100}, {210, 100}, true, true},
      {Point{200, 100}, {200, 100.6}, true, true},
      {std::nullopt, {210, 100}, true, false},       // the first sample
      {Point{200, 100}, {200.5, 99.5}, true, false},  // half a point is no movement
      {Point{200, 100}, {210, 100}, false, false},    // another program has the focus
      {Point{90, 100}, {99.9, 100}, true, false},     // left of the page
      {Point{90, 100}, {100, 100}, true, true},       // on its left edge
      {Point{490, 100}, {500, 100}, true, false},     // its right edge is outside
      {Point{200, 340}, {200, 350}, true, false},     // its bottom edge is outside
  };
  for (const auto& c : cases)
    EXPECT_EQ(pointer_activity(c.previous, c.now, page, c.focused), c.activity) << c.now.x << "," << c.now.y;
}

}  // namespace
}  // namespace velmar::browser
