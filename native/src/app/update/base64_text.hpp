#pragma once
// Strict standard Base64 (RFC 4648 alphabet, "=" padding required, no stray
// trailing bits), as the update key and signatures are written.
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::update {

// The decoded bytes, or none when `text` is not strict Base64. No white
// space is skipped.
std::optional<std::string> decode_base64(std::string_view text);

// Trims surrounding white space, decodes, and requires UTF-8. Failures:
// "The {name} isn't base64." / "The {name} isn't text.".
Result<std::string, std::string> decode_b64_text(std::string_view text, std::string_view name);

}  // namespace velmar::update
