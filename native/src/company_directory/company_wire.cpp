/*
 * Decides from a reply's headers whether it may be kept. forbids_storing takes the first
 * Cache-Control header, splits its value at commas and compares each trimmed item with no-store;
 * nothing is kept between calls.
 */
#include "company_directory/company_wire.hpp"

#include <algorithm>
#include <cctype>

namespace velmar::company_directory {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal reads b for the whole length of a.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool forbids_storing(const HttpHeaders& headers) {
  const auto found = std::find_if(headers.begin(), headers.end(),
                                  [](const HttpHeader& h) { return equal_ignoring_case(h.name, "Cache-Control"); });
  if (found == headers.end()) return false;
  const std::string_view value = found->value;
  const bool visible = std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7e);
  });
  if (!visible) return false;
  std::size_t start = 0;
  while (start <= value.size()) {
    // Without another comma, find gives npos and min turns it into the value's end. For "private,
    // max-age=0" the items end at 7 and 18; start then becomes 19, past the size, and the loop
    // stops.
    const std::size_t comma = std::min(value.find(',', start), value.size());
    if (equal_ignoring_case(trimmed(value.substr(start, comma - start)), "no-store")) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace velmar::company_directory
