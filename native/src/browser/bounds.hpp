#pragma once
// Where the interface puts the browser: the page rectangle in the main
// window's logical points, and the controls strip placed from it.
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "support/result.hpp"

namespace velmar::browser {

struct Bounds {
  double x = 0, y = 0, width = 0, height = 0;
  bool pill_top = false;
  bool operator==(const Bounds&) const = default;
};

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

inline constexpr std::string_view kInvalidBounds = "Invalid browser bounds";
inline constexpr double kMaxSide = 20000;

// The `bounds` record as the command received it: the four numbers are
// required, `pillTop` is optional, other keys are ignored. The error is the
// argument-decoding text naming the command.
Result<Bounds, std::string> decode_bounds(const nlohmann::json& record, std::string_view command);
// Finite numbers and both sides within 1 to 20000.
bool bounds_acceptable(const Bounds& b);

Rect page_rect(const Bounds& b);
// The pill-shaped controls strip: centred on the page, at most 560 and at
// least 120 wide, 44 high, 12 below the top or 16 above the bottom.
Rect pill_rect(const Bounds& b);

}  // namespace velmar::browser
