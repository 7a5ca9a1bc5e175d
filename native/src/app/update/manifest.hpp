#pragma once
// The update feed document.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::update {

struct Platform {
  std::string url;        // address of the update archive
  std::string signature;  // Base64 of the archive's minisign signature file
};

struct Manifest {
  std::string version;  // as written in the feed
  std::string notes;
  std::optional<std::string> pub_date;
  std::map<std::string, Platform> platforms;  // byte order of the names
};

// Strict reading: `version` required, every known key of its type, no key
// given twice anywhere; unknown keys are ignored. The error is the reader's
// own text.
Result<Manifest, std::string> parse_manifest(std::string_view bytes);

}  // namespace velmar::update
