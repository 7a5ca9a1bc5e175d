#include "locked/armor.hpp"

#include <span>

#include "locked/base64.hpp"

namespace velmar::locked {
namespace {

constexpr std::size_t kBytesPerLine = 48;  // 64 Base64 characters
constexpr std::size_t kArmorColumns = 64;

// The next line without its LF or CRLF, or none at the end of the data.
bool next_armor_line(std::string_view data, std::size_t& pos, std::string_view& line) {
  if (pos >= data.size()) return false;
  const auto nl = data.find('\n', pos);
  const std::size_t end = nl == std::string_view::npos ? data.size() : nl;
  line = data.substr(pos, end - pos);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos = nl == std::string_view::npos ? data.size() : nl + 1;
  return true;
}

// White space may stand before the begin line and after the end line.
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

std::string_view skip_leading_white_space(std::string_view data) {
  const auto first = data.find_first_not_of(kWhiteSpace);
  return first == std::string_view::npos ? std::string_view() : data.substr(first);
}

}  // namespace

std::size_t armored_size(std::size_t binary_size) {
  const std::size_t text = (binary_size + 2) / 3 * 4;
  const std::size_t lines = (text + kArmorColumns - 1) / kArmorColumns;
  return kArmorBegin.size() + 1 + text + lines + kArmorEnd.size() + 1;
}

void append_armored(std::string& out, std::string_view binary) {
  out += kArmorBegin;
  out += '\n';
  const auto* bytes = reinterpret_cast<const unsigned char*>(binary.data());
  for (std::size_t at = 0; at < binary.size(); at += kBytesPerLine) {
    const std::size_t take = std::min(kBytesPerLine, binary.size() - at);
    append_base64_padded(out, std::span(bytes + at, take));
    out += '\n';
  }
  out += kArmorEnd;
  out += '\n';
}

bool is_armored(std::string_view data) {
  data = skip_leading_white_space(data);
  if (!data.starts_with(kArmorBegin)) return false;
  const auto rest = data.substr(kArmorBegin.size());
  return rest.starts_with("\n") || rest.starts_with("\r\n");
}

Dearmored dearmor(std::string_view data) {
  data = skip_leading_white_space(data);
  Dearmored out;
  // Every four characters give three bytes: one allocation for the whole file.
  out.binary.reserve(data.size() / 4 * 3);
  std::size_t pos = 0;
  std::string_view line;
  if (!next_armor_line(data, pos, line) || line != kArmorBegin) return out;
  bool short_line_seen = false;
  while (next_armor_line(data, pos, line)) {
    if (line == kArmorEnd) {
      out.intact = skip_leading_white_space(data.substr(pos)).empty();
      return out;
    }
    if (short_line_seen || line.empty() || line.size() > kArmorColumns) return out;
    const std::size_t before = out.binary.size();
    if (!append_decoded_base64_padded(out.binary, line)) return out;
    short_line_seen = out.binary.size() - before < kBytesPerLine;
  }
  return out;
}

}  // namespace velmar::locked
