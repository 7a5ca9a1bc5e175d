#pragma once
// The canonical text of a random UUID as this app writes its ids.
#include <span>
#include <string>
#include <string_view>

namespace velmar {

// Exactly 36 bytes: '-' at 8, 13, 18 and 23, '4' at 14, one of "89ab" at 19,
// lower-case hex digits elsewhere.
bool is_lower_uuid_v4(std::string_view text);

// Lower-case, hyphenated: 36 characters, whatever the version.
std::string uuid_text(std::span<const unsigned char, 16> id);

}  // namespace velmar
