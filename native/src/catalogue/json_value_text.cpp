/*
 * Puts JSON values into the words that decoding failures show to the page. `value_text` branches
 * on the type, hands strings to `quoted` and floats to `float_text`, and names arrays and objects
 * by kind alone, without their contents. The public overloads instantiate it for both nlohmann
 * object orderings.
 */
#include "catalogue/json_value_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmar::catalogue {

namespace {

using nlohmann::json;

// A string as the decoder's messages quote it: in double quotes, with
// quotes, backslashes and control characters escaped.
std::string quoted(const std::string& s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, because a negative char from a UTF-8 byte would pass the `< 0x20` test and be
  // escaped as a control character.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xf];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// A float in its shortest round-trip form, always with a decimal point
// ("1.0", "1.5", "100000000000000000000.0").
std::string float_text(double d) {
  // NaN and infinities leave early, or the suffix below would turn them into "nan.0" and "inf.0".
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // Fixed notation has no exponent, so the largest doubles take 309 digits and the tiniest well
  // over 320 characters; 400 holds both.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string s(buf, ec == std::errc() ? end : buf);
  // to_chars writes 1.0 as "1", which would read like an integer.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

// Either kind of JSON value: the text depends only on its type and value.
template <class J>
std::string value_text(const J& v) {
  switch (v.type()) {
    case J::value_t::null: return "null";
    case J::value_t::boolean: return v.template get<bool>() ? "boolean `true`" : "boolean `false`";
    // Read as unsigned, since values above the int64 maximum would come out negative through the
    // signed branch.
    case J::value_t::number_unsigned: return "integer `" + std::to_string(v.template get<std::uint64_t>()) + "`";
    case J::value_t::number_integer: return "integer `" + std::to_string(v.template get<std::int64_t>()) + "`";
    case J::value_t::number_float: return "floating point `" + float_text(v.template get<double>()) + "`";
    case J::value_t::string: return "string " + quoted(v.template get_ref<const std::string&>());
    case J::value_t::array: return "sequence";
    case J::value_t::object: return "map";
    case J::value_t::binary: return "byte array";
    case J::value_t::discarded: break;
  }
  // Reached by a discarded value, which leaves the switch through its break.
  return "unit value";
}

}  // namespace

std::string json_value_text(const nlohmann::json& v) { return value_text(v); }
std::string json_value_text(const nlohmann::ordered_json& v) { return value_text(v); }

std::string invalid_type_text(const nlohmann::json& v, std::string_view expected) {
  return "invalid type: " + json_value_text(v) + ", expected " + std::string(expected);
}

std::string invalid_type_text(const nlohmann::ordered_json& v, std::string_view expected) {
  return "invalid type: " + json_value_text(v) + ", expected " + std::string(expected);
}

}  // namespace velmar::catalogue
