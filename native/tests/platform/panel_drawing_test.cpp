#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <memory>

#include "platform/panels/bubble_view.hpp"
#include "platform/panels/panel_drawing.hpp"

namespace velmar::platform {
namespace {

// A cairo context on an image surface: text is laid out and drawn without
// a display.
struct Canvas {
  cairo_surface_t* surface;
  cairo_t* cr;
  Canvas(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr(cairo_create(surface)) {}
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The alpha of one pixel (premultiplied ARGB: the top byte).
  int alpha_at(int x, int y) {
    cairo_surface_flush(surface);
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] >> 24;
  }
};

const TextStyle kBody = text_attributes({1, 1, 1, 1}, 13, PANGO_WEIGHT_NORMAL);

TEST(PanelText, MeasuresWidthsAndLineHeightsInWholePoints) {
  Canvas c(10, 10);
  EXPECT_EQ(text_width(c.cr, "", kBody), 0);
  const double one = text_width(c.cr, "Inbox", kBody);
  const double two = text_width(c.cr, "Inbox Inbox", kBody);
  EXPECT_GT(one, 0);
  EXPECT_GT(two, one);
  EXPECT_EQ(one, std::ceil(one));
  const double lh = line_height(c.cr, kBody);
  EXPECT_EQ(lh, std::ceil(lh));
  EXPECT_GE(lh, 13);
  EXPECT_LT(lh, 26);
  // A heavier weight is wider.
  EXPECT_GT(text_width(c.cr, "Inbox Inbox", text_attributes({1, 1, 1, 1}, 13, PANGO_WEIGHT_HEAVY)), two);
}

TEST(PanelText, WrappedHeightGrowsAsTheWidthShrinks) {
  Canvas c(10, 10);
  const TextStyle title = tray_title_attributes(0.9);
  const std::string text = "Write the quarterly planning notes for the whole team";
  struct Case {
    double width;
    int min_lines, max_lines;
  } cases[] = {{2000, 1, 1}, {120, 3, 6}};
  const double lh = line_height(c.cr, title);
  for (const auto& k : cases) {
    const double h = wrapped_height(c.cr, text, title, k.width);
    EXPECT_EQ(h, std::ceil(h));
    EXPECT_GE(h, k.min_lines * lh - 2) << k.width;
    EXPECT_LE(h, k.max_lines * (lh + 1) + 2) << k.width;
  }
  EXPECT_EQ(wrapped_height(c.cr, "", title, 100), 0);
  // Zero or a negative width measures at one point rather than failing.
  const double at_one = wrapped_height(c.cr, text, title, 1);
  EXPECT_EQ(wrapped_height(c.cr, text, title, 0), at_one);
  EXPECT_EQ(wrapped_height(c.cr, text, title, -5), at_one);
  EXPECT_GT(at_one, wrapped_height(c.cr, text, title, 120));
}

TEST(PanelText, AWordWiderThanTheLineBreaksInsideIt) {
  // File names often have no spaces: wrapping must not let them run past
  // the card.
  Canvas c(10, 10);
  const TextStyle title = tray_title_attributes(0.9);
  const std::string name = "Quarterly_planning_notes_for_the_whole_team.md";
  const double lh = line_height(c.cr, title);
  ASSERT_GT(text_width(c.cr, name, title), 80);
  EXPECT_GE(wrapped_height(c.cr, name, title, 80), 2 * lh);
  PangoLayout* layout = styled_layout(c.cr, name, title, 80);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  EXPECT_LE(logical.width, 80 * PANGO_SCALE);
  g_object_unref(layout);
}

TEST(PanelText, OneLineIsCutWithAnEllipsisAndCentredInItsRectangle) {
  Canvas c(400, 100);
  const std::string text = "A title far too long for the narrow rectangle it is given";
  for (double width : {60.0, 1000.0}) {
    PangoLayout* layout = styled_layout(c.cr, text, kBody, width);
    EXPECT_EQ(pango_layout_is_ellipsized(layout) != FALSE, width < 1000) << width;
    EXPECT_EQ(pango_layout_get_line_count(layout), 1);
    g_object_unref(layout);
  }
  // Drawn in a rectangle 40 high at y 30: ink only between its edges, and
  // none to the right of its 60-point width.
  draw_text(c.cr, text, kBody, 10, 30, 60, 40);
  int top = -1, bottom = -1, right = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x)
      if (c.alpha_at(x, y) > 0) {
        if (top < 0) top = y;
        bottom = y;
        right = std::max(right, x);
      }
  ASSERT_GE(top, 0);
  EXPECT_GE(top, 30);
  EXPECT_LT(bottom, 70);
  EXPECT_LT(right, 10 + 60);
  // Centred: the space above and below the line differs by little.
  const double lh = line_height(c.cr, kBody);
  const double line_top = std::round(30 + 20 - lh / 2);
  EXPECT_NEAR(line_top - 30, 70 - (line_top + lh), 1);
}

TEST(PanelMask, IsTwiceTheRadiusPlusOneWithRoundCornersAndAFullMiddle) {
  for (int r : {10, 16}) {
    cairo_surface_t* mask = rounded_mask(r);
    EXPECT_EQ(cairo_image_surface_get_width(mask), 2 * r + 1) << r;
    EXPECT_EQ(cairo_image_surface_get_height(mask), 2 * r + 1) << r;
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    auto alpha = [&](int x, int y) { return data[y * stride + x]; };
    EXPECT_EQ(alpha(0, 0), 0) << r;
    EXPECT_EQ(alpha(2 * r, 2 * r), 0) << r;
    EXPECT_EQ(alpha(r, r), 255) << r;
    EXPECT_EQ(alpha(r, 0), 255) << r;
    EXPECT_EQ(alpha(0, r), 255) << r;
    cairo_surface_destroy(mask);
  }

  // Stretched to a card, the corners stay round and the middle fills.
  Canvas c(200, 120);
  cairo_surface_t* mask = rounded_mask(16);
  cairo_set_source_rgba(c.cr, 1, 1, 1, 1);
  draw_rounded_mask(c.cr, mask, 16, 200, 120);
  cairo_surface_destroy(mask);
  EXPECT_EQ(c.alpha_at(0, 0), 0);
  EXPECT_EQ(c.alpha_at(199, 119), 0);
  EXPECT_EQ(c.alpha_at(2, 2), 0);
  EXPECT_EQ(c.alpha_at(100, 60), 255);
  EXPECT_EQ(c.alpha_at(100, 0), 255);
  EXPECT_EQ(c.alpha_at(0, 60), 255);
  EXPECT_EQ(c.alpha_at(16, 16), 255);
}

TEST(PanelSymbols, UnknownNamesGiveNoImageAndDrawNothing) {
  EXPECT_EQ(panel_symbol("no.such.symbol", {1, 1, 1, 1}, 14), nullptr);
  Canvas c(20, 20);
  draw_symbol_centred(c.cr, nullptr, 10, 10);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(c.alpha_at(x, y), 0);
}

TEST(BubbleOutline, HitTestFollowsEachShape) {
  const panels::Rect r{10, 10, 56, 56};
  struct Case {
    const char* shape;
    panels::Point p;
    bool on;
  } cases[] = {
      {"circle", {38, 38}, true},
      {"circle", {13, 13}, false},  // the corner of the square is off a circle
      {"hexagon", {13, 13}, false},  // an unknown shape is a circle
      {"rounded", {13, 13}, false},
      {"rounded", {15, 15}, true},
      {"squircle", {15, 15}, true},
      {"squircle", {11, 11}, false},
      {"circle", {5, 38}, false},  // the shadow margin
  };
  for (const auto& c : cases) EXPECT_EQ(point_on_bubble(c.shape, r, c.p), c.on) << c.shape << " " << c.p.x;
}

TEST(BubbleDrawing, RimBrightensOnHoverAndTheBubbleDarkensWhenPressed) {
  // The rim at the top of the shape and the body at its centre.
  auto sample = [](bool hovered, bool pressed) {
    Canvas c(76, 76);
    draw_bubble(c.cr, "circle", 76, hovered, pressed);
    cairo_surface_flush(c.surface);
    const auto* data = cairo_image_surface_get_data(c.surface);
    const int stride = cairo_image_surface_get_stride(c.surface);
    auto green = [&](int x, int y) { return (reinterpret_cast<const uint32_t*>(data + y * stride)[x] >> 8) & 0xff; };
    // Nothing is drawn in the far corner.
    EXPECT_EQ(c.alpha_at(0, 0), 0);
    return std::pair{green(38, 10), green(20, 38)};
  };
  const auto plain = sample(false, false), hover = sample(true, false), pressed = sample(false, true);
  EXPECT_GT(hover.first, plain.first);
  EXPECT_LT(pressed.second, plain.second);
}

TEST(BubbleDrawing, TheShadowFallsBelowTheShapeAndFadesOverEightPoints) {
  // A 56-point circle in a 76-point window: the shape spans 10 to 66.
  Canvas c(76, 76);
  draw_bubble(c.cr, "circle", 76, false, false);
  struct Case {
    const char* where;
    int y;
    int min_alpha, max_alpha;
  } cases[] = {
      {"just below the shape", 67, 60, 160},
      {"five points below the lowered shape", 73, 1, 40},
      {"past the blur below", 75, 0, 10},
      {"above the shape, the shadow lowered away from it", 6, 0, 25},
  };
  for (const auto& k : cases) {
    const int a = c.alpha_at(38, k.y);
    EXPECT_GE(a, k.min_alpha) << k.where;
    EXPECT_LE(a, k.max_alpha) << k.where;
  }
  // Lower means darker just outside: below the shape more than above it.
  EXPECT_GT(c.alpha_at(38, 68), c.alpha_at(38, 8));
  EXPECT_EQ(c.alpha_at(0, 0), 0);
}

}  // namespace
}  // namespace velmar::platform
