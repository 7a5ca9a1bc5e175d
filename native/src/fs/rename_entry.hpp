#pragma once
// Renaming one entry without ever replacing another, under the source
// folder's path lock, with an optional check of the entry token last seen.
#include <filesystem>
#include <optional>
#include <string>

#include "fs/granted_path.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

struct RenameReceipt {
  std::string old_path;  // display_path forms
  std::string new_path;
  std::string entry_token;
};
Json to_json(const RenameReceipt& receipt);

// Both ends are authorized entries, renamed relative to their opened
// folders. A destination that is the same entry in the same folder (a change
// of letter case on a case-insensitive volume) goes through a temporary name.
Result<RenameReceipt, NativeError> rename_entry(const GrantedPath& source, const GrantedPath& destination,
                                                const std::optional<std::string>& expected_token);

// The same by path, for callers that checked both paths already.
Result<RenameReceipt, NativeError> rename_entry(const std::filesystem::path& source,
                                                const std::filesystem::path& destination,
                                                const std::optional<std::string>& expected_token);

}  // namespace velmar
