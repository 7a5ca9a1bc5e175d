#pragma once
// The Unicode tests the layout's name and identity rules are written in.
#include <string>
#include <string_view>

namespace velmar::project_layout {

// A first or last character with the Unicode White_Space property.
bool has_edge_white_space(std::string_view utf8);
// Anything in U+0000–U+001F or U+007F–U+009F.
bool has_control_character(std::string_view utf8);
// Full Unicode lower case (root locale), for comparing names.
std::string unicode_lower(std::string_view utf8);

}  // namespace velmar::project_layout
