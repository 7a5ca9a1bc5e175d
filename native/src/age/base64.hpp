#pragma once
// The two Base64 forms of the age format, both strict: the header's unpadded
// form and the armour's padded one. Decoding refuses anything that would not
// encode back to the same text (stray characters, non-zero leftover bits).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::age {

std::string base64_raw(std::span<const unsigned char> bytes);
std::optional<std::vector<unsigned char>> decode_base64_raw(std::string_view text);
// Padded; appended to `out`.
void append_base64_padded(std::string& out, std::span<const unsigned char> bytes);
// Padded; appended to `out`. False when the text is not canonical.
bool append_decoded_base64_padded(std::vector<unsigned char>& out, std::string_view text);

// Padded, written at `out`, which has room for the text; the text's length.
// By table, not in constant time: only for public bytes such as ciphertext.
std::size_t encode_public_base64_padded_at(char* out, std::span<const unsigned char> bytes);
// Padded, written at `out` (room for `room` bytes); the bytes written, or
// none when the text is not canonical. Whole groups without padding are
// decoded by table, not in constant time: only for public bytes such as
// ciphertext.
std::optional<std::size_t> decode_public_base64_padded_at(unsigned char* out, std::size_t room, std::string_view text);

}  // namespace velmar::age
