#pragma once
// Panel geometry in y-up desktop coordinates: the origin at the lower left
// of the desktop, y growing upwards, as every placement rule of the panels
// is written. GDK counts from the top left, so windows convert once, at the
// window boundary, with the desktop's height.
#include <string>
#include <optional>

namespace velmar::panels {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  double max_x() const { return x + width; }
  double max_y() const { return y + height; }
  Point centre() const { return {x + width / 2, y + height / 2}; }
};

// Minimum edges inside, maximum edges outside.
bool contains(const Rect& r, Point p);

// Rounds halves away from zero.
double round_half_away(double v);

// A rectangle of GDK (top-left, y-down) coordinates and back, on a desktop
// `desktop_height` high. The conversion is its own inverse.
Rect to_gdk(const Rect& r, double desktop_height);
Rect from_gdk(const Rect& r, double desktop_height);
Point point_from_gdk(Point p, double desktop_height);

// "{x, y}", the stored form of a point; the reader takes the first two
// numbers of the text and none when there are not two.
std::string point_text(Point p);
std::optional<Point> parse_point_text(const std::string& text);

}  // namespace velmar::panels
