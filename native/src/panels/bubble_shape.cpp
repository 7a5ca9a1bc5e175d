/*
 * Traces the squircle's outline from evenly spaced angles, starting at the middle of the right
 * edge.
 */
#include "panels/bubble_shape.hpp"

#include <cmath>
#include <numbers>

namespace velmar::panels {

std::vector<Point> squircle_points(const Rect& r) {
  const Point c = r.centre();
  // The sign is put back afterwards, since pow of a negative number with a fractional exponent is
  // NaN.
  auto bend = [](double v) { return std::copysign(std::pow(std::abs(v), kSquircleExponent), v); };
  std::vector<Point> out;
  out.reserve(kSquirclePoints);
  for (int i = 0; i < kSquirclePoints; ++i) {
    const double t = 2 * std::numbers::pi * i / kSquirclePoints;
    out.push_back({c.x + r.width / 2 * bend(std::cos(t)), c.y + r.height / 2 * bend(std::sin(t))});
  }
  return out;
}

}  // namespace velmar::panels
