#pragma once
// Colours the page sends as hexadecimal text, for the panels' drawing.
#include <optional>

#include "support/json.hpp"

namespace velmar::panels {

struct Colour {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const Colour&) const = default;
};

// A text of exactly six characters after one optional leading "#", read as
// a hexadecimal number the way a lenient scanner reads it: leading white
// space skipped, an optional 0x, stopping at the first non-digit. None for
// anything else, and when no digit can be read.
std::optional<Colour> colour_from_hex(const Json& value);

}  // namespace velmar::panels
