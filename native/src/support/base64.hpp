#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) for bytes that travel in
// JSON: images and audio to and from the page and the speech services.
#include <optional>
#include <string>
#include <string_view>

namespace velmar {

std::string encode_base64(std::string_view bytes);

// Only the one canonical spelling: length a multiple of four, padding only
// at the end, no white space, and no stray bits in the last character (which
// would give the same bytes a second spelling). None otherwise.
std::optional<std::string> decode_base64_canonical(std::string_view text);

}  // namespace velmar
