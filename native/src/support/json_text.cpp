#include "support/json_text.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/json_dump.hpp"
#include "support/utf8.hpp"

namespace velmar {

namespace {
// A packed listing is its text beside a binary value of this subtype: no
// value read from JSON text holds a binary one, so nothing else looks alike.
constexpr std::uint64_t kPackedListing = 0x504C;

// Whether all of `text` is ASCII that JSON takes as it stands (no control
// character, quote or backslash), tested eight bytes at a time: a listing
// writes hundreds of thousands of names, paths and tokens, nearly all plain.
bool plain_ascii(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  // A high bit for each byte below `n` (n <= 128), or for a byte of zero.
  auto below = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHigh; };
  const char* s = text.data();
  std::size_t i = 0, n = text.size();
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    if ((w & kHigh) | below(w, 0x20) | below(w ^ (kOnes * '"'), 1) | below(w ^ (kOnes * '\\'), 1)) return false;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}
}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  if (plain_ascii(text)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  if (!is_valid_utf8(text)) {
    // Rare: the value writer's own replacement keeps the text identical.
    out += lossy_dump(Json(std::string(text)));
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, plain);
  out += '"';
}

Json packed_listing(std::string text) {
  Json value = Json::array();
  auto& items = value.get_ref<Json::array_t&>();
  items.emplace_back(Json::binary({}, kPackedListing));
  items.emplace_back(std::move(text));
  return value;
}

std::string* packed_listing_of(Json& value) {
  if (!value.is_array() || value.size() != 2 || !value[0].is_binary() || !value[1].is_string()) return nullptr;
  const auto& mark = value[0].get_binary();
  if (!mark.has_subtype() || mark.subtype() != kPackedListing) return nullptr;
  return &value[1].get_ref<std::string&>();
}

}  // namespace velmar
