#pragma once
// Many existing paths authorized for a batch of reads, each answered as
// authorize_existing_for_roles answers it. A plain path (no "." parts or
// repeated separators) whose folder opens with no link anywhere on its way
// is at its canonical path already: it needs no realpath, and its folder is
// opened in one step. Anything else (a link on the way or as the last
// component, a refusal, an error) takes the single authorization, so that
// its answer is the same. Nothing is kept from one path to the next, so a
// folder changed mid-batch is met as it is now. Safe to use from several
// threads.
#include <filesystem>
#include <optional>
#include <span>

#include "fs/authorize.hpp"

namespace velmar {

class BatchAuthorizer {
 public:
  BatchAuthorizer(const StateRegistry& states, std::span<const GrantRole> roles) : states_(states), roles_(roles) {}

  Result<GrantedPath, NativeError> existing(const std::filesystem::path& path);

 private:
  std::optional<GrantedPath> plain(const std::filesystem::path& path);

  const StateRegistry& states_;
  std::span<const GrantRole> roles_;
};

}  // namespace velmar
