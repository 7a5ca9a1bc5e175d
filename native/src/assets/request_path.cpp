/*
 * Reduces a request URL to the name of an embedded file. The URL is cut up while still encoded and
 * decoded last, so an escaped "%3F" or a final "%2F" stays part of the name instead of acting as a
 * separator. Decoding can produce arbitrary bytes, which utf8_lossy then makes valid.
 */
#include "assets/request_path.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace velmar::assets {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::optional<unsigned char> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return std::nullopt;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "a%4" is too short and is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        out.push_back(static_cast<char>(*high << 4 | *low));
        // Steps over the digits, and the loop's own increment over the "%". Output is not decoded
        // again, so "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

struct LeadByte {
  int continuations;
  unsigned char first_low;  // range of the first continuation byte, which
  unsigned char first_high; // excludes overlong forms, surrogates and > U+10FFFF
};

std::optional<LeadByte> lead_byte(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return LeadByte{1, 0x80, 0xBF};
  if (b == 0xE0) return LeadByte{2, 0xA0, 0xBF};
  // Must come before the general three-byte case, whose range includes 0xED and would let
  // surrogates through.
  if (b == 0xED) return LeadByte{2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return LeadByte{2, 0x80, 0xBF};
  if (b == 0xF0) return LeadByte{3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return LeadByte{3, 0x80, 0xBF};
  if (b == 0xF4) return LeadByte{3, 0x80, 0x8F};
  return std::nullopt;
}

// "velmar://localhost/a?b" -> "/a?b"; a bare path is returned as it is.
std::string_view strip_scheme_and_host(std::string_view url) {
  const auto colon = url.find("://");
  // Position 0 is excluded because scheme[0] is read below and an empty scheme has no first
  // character.
  if (colon == std::string_view::npos || colon == 0) return url;
  const auto scheme = url.substr(0, colon);
  const bool is_scheme = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                         std::ranges::all_of(scheme, [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                         });
  if (!is_scheme) return url;
  const auto rest = url.substr(colon + 3);
  const auto path = rest.find_first_of("/?#");
  return path == std::string_view::npos ? std::string_view{} : rest.substr(path);
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    const auto lead = lead_byte(b);
    if (!lead) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    int matched = 0;
    for (; matched < lead->continuations && end < bytes.size(); ++matched, ++end) {
      const auto c = static_cast<unsigned char>(bytes[end]);
      // Only the first continuation byte has a narrowed range; the later ones take 0x80 to 0xBF.
      const auto low = matched == 0 ? lead->first_low : 0x80;
      const auto high = matched == 0 ? lead->first_high : 0xBF;
      if (c < low || c > high) break;
    }
    if (matched == lead->continuations) {
      out.append(bytes.substr(i, end - i));
    } else {
      out += kReplacement;
    }
    // After a broken sequence this is the byte that did not fit, and it is examined afresh: E2 82
    // 41 gives one U+FFFD and then "A".
    i = end;
  }
  return out;
}

std::string requested_asset_name(std::string_view url) {
  auto path = strip_scheme_and_host(url);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = utf8_lossy(percent_decode(path));
  if (name.empty()) return "index.html";
  if (name.starts_with('/')) name.erase(0, 1);
  return name;
}

}  // namespace velmar::assets
