/*
 * Checks version parsing and ordering from tables. parse_version turns loosely written text into a
 * normal form or a refusal that quotes the input, and versions read by parse_semver are compared
 * in pairs. The last test applies the same parsing to the version of this build.
 */
#include <gtest/gtest.h>

#include "app/update/version.hpp"
#include "config/app_config.hpp"

namespace velmar::update {
namespace {

struct ParseCase {
  const char* text;
  const char* normal;  // null: refused
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class ParseVersion : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersion, NormalFormOrRefusal) {
  const auto& c = GetParam();
  auto parsed = parse_version(c.text);
  if (c.normal == nullptr) {
    ASSERT_FALSE(parsed.ok());
    // The input is quoted whole, without trimming, and the empty text leaves just the prefix.
    EXPECT_EQ(parsed.error(), std::string("Not a version: ") + c.text);
  } else {
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->text(), c.normal);
  }
}

// Outer whitespace and a run of small `v` are dropped, but a capital `V` or a space after the `v`
// is refused. Leading zeros are refused in `01.2.3` and `1.2.3-01` and kept in build metadata
// (`build.07`). The 20-digit number doesn't fit in 64 bits and is refused, not clamped.
INSTANTIATE_TEST_SUITE_P(Texts, ParseVersion,
                         ::testing::Values(ParseCase{"1.2.3", "1.2.3"}, ParseCase{"  v1.2.3\n", "1.2.3"},
                                           ParseCase{"vvv0.4.0", "0.4.0"},
                                           ParseCase{"1.0.0-rc.1+build.07", "1.0.0-rc.1+build.07"},
                                           ParseCase{"V1.2.3", nullptr}, ParseCase{"1.2", nullptr},
                                           ParseCase{"01.2.3", nullptr}, ParseCase{"1.2.3-01", nullptr},
                                           ParseCase{"1.2.3-", nullptr}, ParseCase{"1.2.3+a..b", nullptr},
                                           ParseCase{"v 1.2.3", nullptr}, ParseCase{"", nullptr},
                                           ParseCase{"99999999999999999999.0.0", nullptr}));

struct OrderCase {
  const char* first;
  const char* second;  // strictly above `first`
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.first << " < " << c.second; }
};

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, LowerRanksBelowHigher) {
  auto low = parse_semver(GetParam().first);
  auto high = parse_semver(GetParam().second);
  ASSERT_TRUE(low.ok() && high.ok());
  // Asked in both directions and for inequality, so operators that disagree with each other are
  // caught too.
  EXPECT_LT(*low, *high);
  EXPECT_GT(*high, *low);
  EXPECT_NE(*low, *high);
}

// Numeric parts compare as numbers, so `beta.2` is below `beta.11` and `+2` below `+10`. Parts
// with letters compare as text, which puts `+b10` below `+b2`.
INSTANTIATE_TEST_SUITE_P(
    Pairs, VersionOrder,
    ::testing::Values(OrderCase{"0.3.1", "0.3.2"}, OrderCase{"0.9.9", "0.10.0"}, OrderCase{"1.0.0-rc.1", "1.0.0"},
                      OrderCase{"1.0.0-alpha", "1.0.0-alpha.1"}, OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                      OrderCase{"1.0.0-beta.2", "1.0.0-beta.11"}, OrderCase{"1.0.0-rc.1", "1.0.0-rc.1+b"},
                      // Build metadata counts: a rebuilt release is newer.
                      OrderCase{"0.3.1", "0.3.1+b2"}, OrderCase{"0.3.1+2", "0.3.1+10"},
                      OrderCase{"0.3.1+b10", "0.3.1+b2"}));

TEST(RunningVersion, IsTheCompiledPackageVersionInNormalForm) {
  // What the status reports as `current` is the exact text a feed for this
  // build must carry; a build-metadata suffix lost on either side would
  // make every check offer this same release again.
  EXPECT_EQ(running_version().text(), config::kVersion);
  // The config constant and the build's macro are compared separately, so a drift between the two
  // fails here.
  EXPECT_EQ(running_version().text(), VELMAR_PROJECT_VERSION);
  auto feed_version = parse_version(std::string(config::kVersion));
  ASSERT_TRUE(feed_version.ok());
  EXPECT_FALSE(*feed_version > running_version());
}

}  // namespace
}  // namespace velmar::update
