/*
 * Encodes and decodes Base64 through libsodium; two append helpers do the work and the public
 * functions pick the padded or unpadded variant. Both helpers grow the buffer first, then cut it
 * to the real length, and leave what stood before in place.
 */
#include "locked/base64.hpp"

#include <sodium.h>

namespace velmar::locked {
namespace {

void append_encoded(std::string& out, std::span<const unsigned char> bytes, int variant) {
  const std::size_t at = out.size();
  const std::size_t room = sodium_base64_ENCODED_LEN(bytes.size(), variant);  // with the closing NUL
  out.resize(at + room);
  sodium_bin2base64(out.data() + at, room, bytes.data(), bytes.size(), variant);
  // Drops the closing NUL that libsodium writes after the text.
  out.resize(out.size() - 1);
}

bool append_decoded(std::vector<unsigned char>& out, std::string_view text, int variant) {
  const std::size_t at = out.size();
  // Enough with or without padding: 7 characters get 7 / 4 * 3 + 3 = 6 bytes of room and hold at
  // most 5.
  out.resize(at + text.size() / 4 * 3 + 3);
  std::size_t written = 0;
  // No end pointer: libsodium then fails unless the whole text was consumed.
  const bool ok = sodium_base642bin(out.data() + at, out.size() - at, text.data(), text.size(), nullptr, &written,
                                    nullptr, variant) == 0;
  // On failure the vector returns to its old length.
  out.resize(at + (ok ? written : 0));
  return ok;
}

}  // namespace

std::string base64_raw(std::span<const unsigned char> bytes) {
  std::string out;
  append_encoded(out, bytes, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  return out;
}

std::optional<std::vector<unsigned char>> decode_base64_raw(std::string_view text) {
  std::vector<unsigned char> out;
  if (!append_decoded(out, text, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)) return std::nullopt;
  return out;
}

void append_base64_padded(std::string& out, std::span<const unsigned char> bytes) {
  append_encoded(out, bytes, sodium_base64_VARIANT_ORIGINAL);
}

bool append_decoded_base64_padded(std::vector<unsigned char>& out, std::string_view text) {
  return append_decoded(out, text, sodium_base64_VARIANT_ORIGINAL);
}

}  // namespace velmar::locked
