#pragma once
// The capture area at the top of a tray card: where its field, chip and
// key hints sit (view coordinates, y-up, the view the area's size), and
// the "create-file" request a submitted name becomes.
#include <optional>
#include <string>
#include <vector>

#include "panels/capture_destinations.hpp"
#include "panels/geometry.hpp"
#include "support/json.hpp"

namespace velmar::panels {

namespace capture {
inline constexpr double kAreaHeight = 86;
inline constexpr double kChipMaxWidth = 170;
inline constexpr double kHintsRightInset = 16;
inline constexpr unsigned kConfirmMs = 1400;
inline constexpr const char* kPlaceholder = "New file in %@\u2026";
inline constexpr const char* kUntitled = "Untitled";
}  // namespace capture

Rect capture_field_rect(double width, double height);
Point capture_pencil_centre(double height);
Rect capture_chip_rect(double label_width, double width);
std::string capture_placeholder(const std::string& label);

// The key hints ("↩ Open", "⌥↩ Add"), each a key followed by its word.
struct CaptureHint {
  std::string key, word;
};
const std::vector<CaptureHint>& capture_hints();
struct HintWidths {
  double key = 0, word = 0;
};
struct PlacedHint {
  Rect key, word;
};
// Right-aligned 16 points from the right edge on the chip's line; none
// when they would reach past that with the chip's right edge before them.
std::optional<std::vector<PlacedHint>> place_capture_hints(const Rect& chip, double width,
                                                           const std::vector<HintWidths>& widths);

// The name trimmed of white space and line breaks ("Untitled" when none
// is left), whether to open it, and the destination's ids.
Json capture_request(const std::string& text, bool open, const std::optional<CaptureDestination>& target);

}  // namespace velmar::panels
