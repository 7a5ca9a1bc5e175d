/*
 * Turns the interface's bounds record into numbers and derives the page and controls strip
 * rectangles from them. Decoding checks only shape and types; bounds_acceptable checks the values
 * and has to pass before the rectangles are used.
 */
#include "browser/bounds.hpp"

#include <algorithm>
#include <cmath>

namespace velmar::browser {

namespace {
constexpr double kPillHeight = 44;
constexpr double kPillMinWidth = 120;
constexpr double kPillMaxWidth = 560;
constexpr double kPillInset = 32;
constexpr double kPillTopGap = 12;
constexpr double kPillBottomGap = 16;

std::string invalid(std::string_view command, const std::string& inner) {
  return "invalid args `bounds` for command `" + std::string(command) + "`: " + inner;
}
}  // namespace

Result<Bounds, std::string> decode_bounds(const nlohmann::json& record, std::string_view command) {
  if (!record.is_object()) return fail(invalid(command, "expected an object"));
  Bounds b;
  const std::pair<const char*, double*> numbers[] = {{"x", &b.x}, {"y", &b.y}, {"width", &b.width}, {"height", &b.height}};
  for (const auto& [key, slot] : numbers) {
    auto it = record.find(key);
    if (it == record.end()) return fail(invalid(command, std::string("missing field `") + key + "`"));
    if (!it->is_number()) return fail(invalid(command, std::string("field `") + key + "` expected a number"));
    *slot = it->get<double>();
  }
  // A null pillTop counts as absent and keeps the default, false; another type is an error.
  if (auto it = record.find("pillTop"); it != record.end() && !it->is_null()) {
    if (!it->is_boolean()) return fail(invalid(command, "field `pillTop` expected a boolean"));
    b.pill_top = it->get<bool>();
  }
  return b;
}

bool bounds_acceptable(const Bounds& b) {
  // Only finiteness is asked of x and y, so a negative or distant position passes.
  if (!std::isfinite(b.x) || !std::isfinite(b.y) || !std::isfinite(b.width) || !std::isfinite(b.height)) return false;
  return b.width >= 1 && b.width <= kMaxSide && b.height >= 1 && b.height <= kMaxSide;
}

Rect page_rect(const Bounds& b) { return {b.x, b.y, b.width, b.height}; }

Rect pill_rect(const Bounds& b) {
  // A page 800 wide gives 768, cut to 560 and set 120 in from its left edge. One 100 wide gives
  // 68, raised to 120, so the strip sticks out 10 on each side.
  const double w = std::min(std::max(b.width - kPillInset, kPillMinWidth), kPillMaxWidth);
  const double left = b.x + (b.width - w) * 0.5;
  const double top = b.pill_top ? b.y + kPillTopGap : b.y + b.height - kPillHeight - kPillBottomGap;
  return {left, top, w, kPillHeight};
}

}  // namespace velmar::browser
