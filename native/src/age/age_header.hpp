#pragma once
// The text header of an age version 1 file: the version line, the recipient
// stanzas and the MAC line. Parsing is strict, since a header that parses two
// ways could be altered without changing its MAC.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::age {

struct Stanza {
  std::string type;
  std::vector<std::string> args;
  std::vector<unsigned char> body;
};

struct AgeHeader {
  std::vector<Stanza> stanzas;
  std::array<unsigned char, 32> mac{};
  std::size_t mac_input_size = 0;  // the header bytes the MAC covers: up to and including "---"
  std::size_t payload_offset = 0;  // the first byte after the MAC line
};

// The header of `data`, or none when it is not a well-formed age v1 header.
std::optional<AgeHeader> parse_age_header(std::string_view data);

// The header text up to and including "---", which the MAC covers.
std::string write_header_without_mac(const std::vector<Stanza>& stanzas);
// Completes `header` (from write_header_without_mac) with the MAC line.
void append_mac_line(std::string& header, const std::array<unsigned char, 32>& mac);

}  // namespace velmar::age
