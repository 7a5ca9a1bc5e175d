#pragma once
// Reading the grant file's bytes into records.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fs/grant_registry.hpp"

namespace velmar::grants {

// The records, or the read-only reason that the bytes earn.
struct GrantFileContent {
  std::vector<GrantRecord> records;
  std::optional<std::string> read_only_reason;
};
GrantFileContent parse_grant_file(std::string_view bytes);

}  // namespace velmar::grants
