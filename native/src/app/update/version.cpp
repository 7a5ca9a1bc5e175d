/*
 * Parses version text into numbers and identifier lists, orders the results and writes them back
 * as text. Parsing trims what may surround the version, then cuts from the right: build metadata,
 * then pre-release, then the three dotted numbers. Ordering walks the same fields from the left
 * and stops at the first difference. The version of the running build is parsed by the same strict
 * rules.
 */
#include "app/update/version.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "config/app_config.hpp"

namespace velmar::update {
namespace {

bool all_digits(std::string_view s) {
  // True for empty text as well, so numeric_part and identifiers both rule out emptiness
  // themselves.
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  // The cast is needed because passing a negative char to isalnum is undefined.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

std::optional<std::uint64_t> numeric_part(std::string_view s) {
  // "0" passes but "01" does not. A number above the 64-bit range is refused by from_chars below,
  // not wrapped.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Pre-release identifiers must not carry leading zeros when numeric; build
// identifiers may.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    // An empty piece, as in "a..b" or after a trailing dot, fails the whole list.
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return std::nullopt;
    if (pre && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// Numeric identifiers compare as numbers and rank below alphanumeric ones; a
// shorter list that is a prefix of a longer one ranks below it.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const bool an = all_digits(a[i]);
    const bool bn = all_digits(b[i]);
    if (an && bn) {
      // Compare as numbers without overflow: strip leading zeros, then by length.
      std::string_view x = a[i], y = b[i];
      // "007" against "10" becomes "7" against "10", and the shorter one is less. For all zeros
      // the search gives npos, which min turns into the full length, leaving an empty view that
      // ranks below every other number.
      x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
      y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
      if (auto c = x.size() <=> y.size(); c != 0) return c;
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
      if (auto c = a[i].compare(b[i]) <=> 0; c != 0) return c;  // "01" vs "1" in build metadata
    } else if (an != bn) {
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]) <=> 0; c != 0) {
      return c;
    }
  }
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) {
    if (!out.empty()) out += '.';
    out += id;
  }
  return out;
}

}  // namespace

std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

// Gives equal only where the defaulted == does too: 1.0.0+01 and 1.0.0+1 match as numbers but are
// still told apart by their text.
std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release ranks below its release.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  // The opposite sense to the pre-release test: having metadata raises a version, so 1.2.3 ranks
  // below 1.2.3+b.1.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_identifiers(a.build, b.build);
}

Result<Version, std::string> parse_semver(std::string_view text) {
  const auto invalid = [&] { return fail(std::string("invalid semantic version")); };
  Version v;
  std::string_view rest = text;
  // The "+" has to be cut first, because build identifiers may contain hyphens: in "1.2.3+a-b" the
  // "-" belongs to the metadata and must not start a pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = identifiers(rest.substr(plus + 1), false);
    if (!build) return invalid();
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(rest.substr(dash + 1), true);
    if (!pre) return invalid();
    v.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return invalid();
    auto n = numeric_part(rest.substr(0, dot));
    if (!n) return invalid();
    *parts[i] = *n;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  return v;
}

Result<Version, std::string> parse_version(std::string_view text) {
  std::string_view s = text;
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = s.find_first_not_of(kSpace);
  s = first == std::string_view::npos ? std::string_view() : s.substr(first, s.find_last_not_of(kSpace) - first + 1);
  // Drops every leading "v", after the white space: " v1.2.3\n" is parsed as "1.2.3", while "v
  // 1.2.3" keeps its inner space and fails.
  s.remove_prefix(std::min(s.find_first_not_of('v'), s.size()));
  auto parsed = parse_semver(s);
  if (!parsed) return fail("Not a version: " + std::string(text));
  return parsed;
}

const Version& running_version() {
  // Initialised once, on the first call, even if threads race to it; the returned reference stays
  // valid from then on.
  static const Version version = [] {
    auto parsed = parse_semver(config::kVersion);
    // The compiled version is a build constant; a malformed one is a build bug.
    if (!parsed) std::abort();
    return std::move(parsed).value();
  }();
  return version;
}

}  // namespace velmar::update
