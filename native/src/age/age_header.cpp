/*
 * Parses and writes the text header that precedes an age payload: a version line, the stanzas,
 * then a MAC line. Parsing is all or nothing, and a header cut short gives the same empty result
 * as a malformed one, so a caller reading in pieces retries with more bytes. The MAC is neither
 * computed nor checked here: the parser reports which bytes it covers, and the writer stops
 * exactly where they end so that the caller can compute it and then append it.
 */
#include "age/age_header.hpp"

#include <algorithm>

#include "age/base64.hpp"

namespace velmar::age {
namespace {

constexpr std::string_view kVersionLine = "age-encryption.org/v1";
constexpr std::size_t kColumns = 64;

// A line counts only once its newline is there; on failure `pos` and `line` stay as they were.
bool next_line(std::string_view data, std::size_t& pos, std::string_view& line) {
  const auto nl = data.find('\n', pos);
  if (nl == std::string_view::npos) return false;
  line = data.substr(pos, nl - pos);
  pos = nl + 1;
  return true;
}

// Empty parts are kept, so there is always a parts[0], and a doubled or trailing space yields an
// empty argument that is_argument refuses.
std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  for (;;) {
    const auto space = line.find(' ', at);
    parts.push_back(line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at));
    if (space == std::string_view::npos) return parts;
    at = space + 1;
  }
}

// A non-empty string of visible ASCII characters.
bool is_argument(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7e; });
}

}  // namespace

std::optional<AgeHeader> parse_age_header(std::string_view data) {
  AgeHeader header;
  std::size_t pos = 0;
  std::string_view line;
  if (!next_line(data, pos, line) || line != kVersionLine) return std::nullopt;
  for (;;) {
    const std::size_t line_start = pos;
    if (!next_line(data, pos, line)) return std::nullopt;
    const auto parts = split_spaces(line);
    if (parts[0] == "---") {
      if (parts.size() != 2) return std::nullopt;
      const auto mac = decode_base64_raw(parts[1]);
      if (!mac || mac->size() != header.mac.size()) return std::nullopt;
      std::copy(mac->begin(), mac->end(), header.mac.begin());
      // The MAC covers everything up to and including the three dashes, but not the space after
      // them, matching where write_header_without_mac ends.
      header.mac_input_size = line_start + 3;
      header.payload_offset = pos;
      return header;
    }
    if (parts[0] != "->" || parts.size() < 2 || !std::all_of(parts.begin() + 1, parts.end(), is_argument))
      return std::nullopt;
    Stanza stanza{std::string(parts[1]), {parts.begin() + 2, parts.end()}, {}};
    // The body: full lines of 64 characters, closed by a shorter (maybe empty) one.
    for (;;) {
      if (!next_line(data, pos, line) || line.size() > kColumns) return std::nullopt;
      // Lines can be decoded one by one because 64 characters are exactly 48 bytes, leaving no
      // bits to carry over.
      const auto bytes = decode_base64_raw(line);
      if (!bytes) return std::nullopt;
      stanza.body.insert(stanza.body.end(), bytes->begin(), bytes->end());
      if (line.size() < kColumns) break;
    }
    header.stanzas.push_back(std::move(stanza));
  }
}

std::string write_header_without_mac(const std::vector<Stanza>& stanzas) {
  std::string out(kVersionLine);
  out += '\n';
  for (const auto& stanza : stanzas) {
    out += "-> ";
    out += stanza.type;
    for (const auto& arg : stanza.args) out += ' ' + arg;
    out += '\n';
    const std::string body = base64_raw(stanza.body);
    // A 32-byte body is 43 characters, one short line; 48 bytes fill one line of 64 and need the
    // empty line below, as does an empty body.
    for (std::size_t at = 0; at < body.size(); at += kColumns) out += body.substr(at, kColumns) + '\n';
    // A body that fills its last line is closed by an empty one.
    if (body.size() % kColumns == 0) out += '\n';
  }
  out += "---";
  return out;
}

// `mac` must be taken over `header` before this call, while it still ends in the dashes.
void append_mac_line(std::string& header, const std::array<unsigned char, 32>& mac) {
  header += ' ';
  header += base64_raw(mac);
  header += '\n';
}

}  // namespace velmar::age
