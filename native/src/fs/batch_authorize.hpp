#pragma once
// Many existing paths authorized for a batch of reads, each answered as
// authorize_existing_for_roles answers it. A plain path (no "." parts or
// repeated separators) whose folder this batch has resolved lately is not
// resolved again: the folder's canonical path and its descriptor opened
// beneath the grant root are reused, and the entry is only looked at in it.
// Anything else (a link as the last component, a refusal, an error) takes
// the single authorization, so that its answer is the same. Safe to use
// from several threads.
#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "fs/authorize.hpp"
#include "fs/granted_folders.hpp"

namespace velmar {

class BatchAuthorizer {
 public:
  BatchAuthorizer(const StateRegistry& states, std::span<const GrantRole> roles) : states_(states), roles_(roles) {}

  Result<GrantedPath, NativeError> existing(const std::filesystem::path& path);

 private:
  // The canonical folder of a plain path's folder, resolved once lately.
  Result<std::filesystem::path, int> canonical_folder(const std::string& folder);
  std::optional<GrantedPath> reused(const std::filesystem::path& path);

  const StateRegistry& states_;
  std::span<const GrantRole> roles_;
  GrantedFolders folders_;
  std::mutex mutex_;
  std::array<std::pair<std::string, std::filesystem::path>, 8> resolved_;
  std::size_t next_ = 0;
};

}  // namespace velmar
