#include "locked/armor.hpp"

#include <span>

#include "locked/base64.hpp"
#include "support/large_buffer.hpp"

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
  // Sized once; each line is encoded in place, and the terminator the
  // encoder leaves is overwritten by the line's newline.
  std::size_t at = out.size();
  resize_large(out, at + armored_size(binary.size()));
  char* dest = out.data();
  const auto put = [&](std::string_view text) {
    text.copy(dest + at, text.size());
    at += text.size();
    dest[at++] = '\n';
  };
  put(kArmorBegin);
  const auto* bytes = reinterpret_cast<const unsigned char*>(binary.data());
  for (std::size_t from = 0; from < binary.size(); from += kBytesPerLine) {
    const std::size_t take = std::min(kBytesPerLine, binary.size() - from);
    at += encode_base64_padded_at(dest + at, std::span(bytes + from, take));
    dest[at++] = '\n';
  }
  put(kArmorEnd);
}

bool is_armored(std::string_view data) {
  data = skip_leading_white_space(data);
  if (!data.starts_with(kArmorBegin)) return false;
  const auto rest = data.substr(kArmorBegin.size());
  return rest.starts_with("\n") || rest.starts_with("\r\n");
}

Dearmored dearmor(std::string_view data, std::string buffer) {
  data = skip_leading_white_space(data);
  Dearmored out{std::move(buffer)};
  // Every four characters give at most three bytes: one buffer for the
  // whole file, decoded into in place and cut to what was decoded. A lent
  // buffer's storage is used as it is, and grows only if the text needs it.
  const std::size_t most = data.size() / 4 * 3 + 3;
  const std::size_t lent = out.binary.capacity();
  resize_large(out.binary, lent > kArmorColumns ? std::min(most, lent) : most);
  std::size_t written = 0;
  const auto finish = [&](bool intact) {
    out.binary.resize(written);
    out.intact = intact;
    return std::move(out);
  };
  std::size_t pos = 0;
  std::string_view line;
  if (!next_armor_line(data, pos, line) || line != kArmorBegin) return finish(false);
  bool short_line_seen = false;
  while (next_armor_line(data, pos, line)) {
    if (line == kArmorEnd) return finish(skip_leading_white_space(data.substr(pos)).empty());
    if (short_line_seen || line.empty() || line.size() > kArmorColumns) return finish(false);
    const std::size_t padding = line.ends_with("==") ? 2 : line.ends_with('=') ? 1 : 0;
    if (line.size() / 4 * 3 - padding > out.binary.size() - written) resize_large(out.binary, most);
    auto* dest = reinterpret_cast<unsigned char*>(out.binary.data());
    const auto decoded = decode_public_base64_padded_at(dest + written, out.binary.size() - written, line);
    if (!decoded) return finish(false);
    written += *decoded;
    short_line_seen = *decoded < kBytesPerLine;
  }
  return finish(false);
}

}  // namespace velmar::locked
