/*
 * Wraps Beast's Base64 routines; decoding checks the characters first and re-encodes the result
 * afterwards, so only text the encoder would itself produce is accepted.
 */
#include "support/base64.hpp"

#include <boost/beast/core/detail/base64.hpp>

namespace velmar {

namespace {

namespace b64 = boost::beast::detail::base64;

bool alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string encode_base64(std::string_view bytes) {
  std::string out(b64::encoded_size(bytes.size()), '\0');
  out.resize(b64::encode(out.data(), bytes.data(), bytes.size()));
  return out;
}

std::optional<std::string> decode_base64_canonical(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
  // A third "=" is caught here: "A===" counts two as padding and fails on the one before them.
  for (std::size_t i = 0; i < text.size() - padding; ++i)
    if (!alphabet(text[i])) return std::nullopt;
  std::string out(b64::decoded_size(text.size()), '\0');
  out.resize(b64::decode(out.data(), text.data(), text.size()).first);
  // "QR==" decodes to "A", which encodes as "QQ==", so it is refused.
  if (encode_base64(out) != text) return std::nullopt;
  return out;
}

}  // namespace velmar
