#pragma once
// The outline of the squircle bubble: a superellipse traced by a fixed
// number of points, so the drawn shape and its hit test agree.
#include <vector>

#include "panels/geometry.hpp"

namespace velmar::panels {

inline constexpr int kSquirclePoints = 144;
inline constexpr double kSquircleExponent = 0.4;
// The rounded shape's corner radius, as a share of its width.
inline constexpr double kRoundedRadiusShare = 0.22;

std::vector<Point> squircle_points(const Rect& r);

}  // namespace velmar::panels
