// The name rule on the texts a hostile service or page may send: blank,
// over-long, control characters, invisible and reordering characters, and
// bytes that are not UTF-8.
#include "company/company_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmar::company {
namespace {

// Checks `valid_name` against a table of texts, each paired with the verdict expected of it. The
// table fixes four bounds: something other than Unicode white space, at most 80 UTF-16 units, no
// control characters, and well-formed UTF-8. `repeat` builds the length cases from whole
// characters: 40 copies of U+1F600 are 160 bytes and 80 units, while 80 copies of U+4E2D are 240
// bytes and also 80 units. One loop runs the whole table, and a case's `why` labels its failure.
std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

struct NameCase {
  const char* why;
  // Held as a std::string so that a text can carry a NUL: that case gives its length, 9, because a
  // plain literal would end at `Acme`.
  std::string text;
  bool valid;
};

TEST(CompanyName, FollowsTheNameRule) {
  const NameCase cases[] = {
      {"plain name", "Acme Research", true},
      {"empty", "", false},
      {"spaces only", "   ", false},
      {"no-break and ideographic spaces only: Unicode white space", "\u00A0\u3000\u2003", false},
      {"line and paragraph separators only", "\u2028\u2029", false},
      {"leading and trailing space kept", " Acme ", true},
      {"80 units, spaces counted", " " + std::string(78, 'a') + " ", true},
      {"81 units", std::string(81, 'a'), false},
      {"40 characters past U+FFFF: 80 units", repeat("\U0001F600", 40), true},
      {"80 characters past U+FFFF: 160 units", repeat("\U0001F600", 80), false},
      {"41 characters past U+FFFF: 82 units", repeat("\U0001F600", 41), false},
      {"80 BMP characters of three bytes each", repeat("\u4E2D", 80), true},
      {"decomposed e-acute counts both units, no normalisation", repeat("e\u0301", 40), true},
      {"41 decomposed e-acute: 82 units", repeat("e\u0301", 41), false},
      {"TAB", "Acme\tCorp", false},
      {"line feed", "Acme\nCorp", false},
      {"carriage return", "Acme\rCorp", false},
      {"NUL inside", std::string("Acme\0Corp", 9), false},
      {"ESC of a terminal sequence", "\x1b[31mAcme", false},
      {"DEL", "Acme\x7f", false},
      {"C1 NEL", "Acme\u0085", false},
      {"C1 CSI", "Acme\u009B", false},
      {"last C1", "Acme\u009F", false},
      {"first after C1", "Acme\u00A0Corp", true},
      {"not UTF-8: lone continuation byte", "Acme\x80", false},
      {"not UTF-8: truncated sequence", "Acme\xE4\xB8", false},
      {"not UTF-8: overlong slash", "Acme\xC0\xAF", false},
      {"not UTF-8: encoded surrogate", "Acme\xED\xA0\x80", false},
      {"not UTF-8: past U+10FFFF", "Acme\xF4\x90\x80\x80", false},
      {"not UTF-8: Latin-1 byte", "Caf\xE9", false},
      // Not controls by the rule: the interface isolates every name and the
      // sheets refuse these themselves.
      {"right-to-left override", "Acme\u202Egnp.exe", true},
      {"first strong isolate", "\u2068Acme\u2069", true},
      {"zero-width space only is not white space", "\u200B", true},
      {"zero-width joiner inside", "Ac\u200Dme", true},
      {"byte-order mark only", "\uFEFF", true},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every case that differs.
  for (const NameCase& c : cases) EXPECT_EQ(valid_name(c.text), c.valid) << c.why;
}

}  // namespace
}  // namespace velmar::company
