#include "assets/request_path.hpp"

#include <gtest/gtest.h>

namespace velmar::assets {
namespace {

struct NameCase {
  std::string_view url_path;
  std::string_view name;
  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.url_path << '"'; }
};

class RequestedAssetName : public testing::TestWithParam<NameCase> {};

TEST_P(RequestedAssetName, NamesTheTableKey) {
  EXPECT_EQ(requested_asset_name(GetParam().url_path), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RequestedAssetName,
    testing::Values(
        NameCase{"", "index.html"}, NameCase{"/", "index.html"},
        NameCase{"/?tab=1", "index.html"}, NameCase{"/#today", "index.html"},
        NameCase{"/planner", "planner"},
        NameCase{"/assets/main-AbC_12-x.js?v=2#L10", "assets/main-AbC_12-x.js"},
        NameCase{"/a#b?c", "a"},  // the fragment ends the path even before a "?"
        // only one trailing slash goes
        NameCase{"/index.html/", "index.html"}, NameCase{"/docs//", "docs/"},
        // escapes are decoded after the trailing slash is removed
        NameCase{"/docs%2F", "docs/"}, NameCase{"/My%20Notes", "My Notes"},
        NameCase{"/caf%C3%A9", "caf\xC3\xA9"},
        NameCase{"/%zz%4", "%zz%4"},  // malformed escapes stay as they are
        NameCase{"/%FF.html", "\xEF\xBF\xBD.html"},
        // whole URLs: scheme and host are not part of the path
        NameCase{"velmar://localhost", "index.html"}, NameCase{"velmar://localhost?x=1", "index.html"},
        NameCase{"velmar://localhost/index.html/", "index.html"},
        NameCase{"velmar://localhost/a%20b.js?x#y", "a b.js"}, NameCase{"/a://b", "a://b"}));

struct LossyCase {
  std::string_view bytes;
  std::string_view text;
  friend void PrintTo(const LossyCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.bytes)); }
};

class Utf8Lossy : public testing::TestWithParam<LossyCase> {};

TEST_P(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  EXPECT_EQ(utf8_lossy(GetParam().bytes), GetParam().text);
}

#define FFFD "\xEF\xBF\xBD"
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Lossy,
    testing::Values(
        LossyCase{"plain", "plain"},
        LossyCase{"\xF0\x9F\x93\x9D", "\xF0\x9F\x93\x9D"},       // four-byte character kept
        LossyCase{"\xC0\xAF", FFFD FFFD},                        // overlong: both bytes replaced
        LossyCase{"\xED\xA0\x80", FFFD FFFD FFFD},               // surrogate
        LossyCase{"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},      // beyond U+10FFFF
        LossyCase{"\xE2\x82x", FFFD "x"},                        // truncated, then ASCII
        LossyCase{"a\xF0\x9F\x93", "a" FFFD},                    // truncated at the end
        LossyCase{"\x80\xBF", FFFD FFFD}));                      // lone continuations
#undef FFFD

}  // namespace
}  // namespace velmar::assets
