/*
 * Decodes strict Base64 through libsodium, and for text input also trims the surroundings and
 * checks that the result is UTF-8.
 */
#include "app/update/base64_text.hpp"

#include <sodium.h>

#include "support/utf8.hpp"

namespace velmar::update {

std::optional<std::string> decode_base64(std::string_view text) {
  // Room for 3 bytes per 4 characters plus a spare 3, so 8 characters get 9 bytes though at most 6
  // are used; `resize` cuts off the rest.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t written = 0;
  // Given an end pointer, libsodium stops at a foreign character instead of failing, so `end` has
  // to be compared with the end of the text.
  const char* end = nullptr;
  // libsodium refuses missing padding and non-zero leftover bits itself.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &written, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(written);
  return out;
}

Result<std::string, std::string> decode_b64_text(std::string_view text, std::string_view name) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  const std::string_view trimmed =
      first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  auto decoded = decode_base64(trimmed);
  if (!decoded) return fail("The " + std::string(name) + " isn't base64.");
  if (!is_valid_utf8(*decoded)) return fail("The " + std::string(name) + " isn't text.");
  return std::move(*decoded);
}

}  // namespace velmar::update
