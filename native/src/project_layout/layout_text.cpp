/*
 * Decodes UTF-8 into code points for the edge-blank and control-character tests, which share one
 * decoder; lower-casing goes through ICU's own string class instead.
 */
#include "project_layout/layout_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <vector>

namespace velmar::project_layout {

namespace {

// Invalid sequences come out as U+FFFD, which is neither blank nor control.
std::vector<UChar32> code_points(std::string_view utf8) {
  std::vector<UChar32> out;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  int32_t i = 0, n = static_cast<int32_t>(utf8.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, n, c);
    out.push_back(c);
  }
  return out;
}

}  // namespace

bool has_edge_white_space(std::string_view utf8) {
  // Empty text has no first or last character, so the emptiness test must come before front() and
  // back().
  auto cps = code_points(utf8);
  return !cps.empty() && (u_isUWhiteSpace(cps.front()) || u_isUWhiteSpace(cps.back()));
}

bool has_control_character(std::string_view utf8) {
  for (UChar32 c : code_points(utf8))
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  return false;
}

std::string unicode_lower(std::string_view utf8) {
  std::string out;
  // The root locale keeps the result the same for all users: Turkish rules would turn "I" into a
  // dotless i.
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace velmar::project_layout
