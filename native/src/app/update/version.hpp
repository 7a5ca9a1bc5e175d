#pragma once
// Semantic versions of releases. Two versions are equal only when every
// part matches, build metadata included; ordering is semantic-version
// precedence, then build metadata (none ranks below some), so a rebuilt
// release published with metadata still counts as newer.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace velmar::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // dot-separated identifiers
  std::vector<std::string> build;  // dot-separated identifiers

  // Normal form: "1.2.3-rc.1+b.7".
  std::string text() const;

  friend bool operator==(const Version&, const Version&) = default;
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
};

// A strict semantic version, nothing around it.
Result<Version, std::string> parse_semver(std::string_view text);

// Release version text as feeds and signatures write it: surrounding white
// space and leading "v" characters are allowed. On failure:
// "Not a version: {text as given}".
Result<Version, std::string> parse_version(std::string_view text);

// The running build's version (the compiled package version).
const Version& running_version();

}  // namespace velmar::update
