/*
 * Holds the shared rectangle test, the flip between y-up and y-down coordinates, and the text form
 * of points.
 */
#include "panels/geometry.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmar::panels {

// The maximum edges are outside, so rectangles side by side share no point and one of zero size
// holds none.
bool contains(const Rect& r, Point p) { return p.x >= r.x && p.x < r.max_x() && p.y >= r.y && p.y < r.max_y(); }

double round_half_away(double v) { return std::round(v); }

Rect to_gdk(const Rect& r, double desktop_height) { return {r.x, desktop_height - r.y - r.height, r.width, r.height}; }

// The flip undoes itself: at height 1080 a rectangle at y 100 and 50 tall goes to 930, and from
// there back to 100.
Rect from_gdk(const Rect& r, double desktop_height) { return to_gdk(r, desktop_height); }

Point point_from_gdk(Point p, double desktop_height) { return {p.x, desktop_height - p.y}; }

namespace {
std::string number_text(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc{} ? std::string(buf, end) : std::string("0");
}
}  // namespace

std::string point_text(Point p) { return "{" + number_text(p.x) + ", " + number_text(p.y) + "}"; }

std::optional<Point> parse_point_text(const std::string& text) {
  double values[2];
  int found = 0;
  const char* at = text.c_str();
  while (*at && found < 2) {
    if ((*at >= '0' && *at <= '9') || *at == '-' || *at == '+' || *at == '.') {
      char* end = nullptr;
      const double v = std::strtod(at, &end);
      if (end != at && std::isfinite(v)) {
        values[found++] = v;
        at = end;
        continue;
      }
    }
    // Braces, commas, spaces and lone signs are stepped over, so "{700, 450}" gives 700 and 450.
    ++at;
  }
  if (found < 2) return std::nullopt;
  return Point{values[0], values[1]};
}

}  // namespace velmar::panels
