/*
 * Goes through the parent of the install directory and removes the entries whose names start with
 * the staging prefix, carrying on when one of them can't be removed.
 */
#include "app/update/replaced_trees.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "app/update/install_location.hpp"
#include "app/update/tree_removal.hpp"
#include "fs/folder_names.hpp"
#include "support/unique_fd.hpp"

namespace velmar::update {

void discard_replaced_trees(const UpdateState& state) {
  auto where = install_location(state);
  // A copy that fails the location checks, such as a build tree, gets nothing beside it deleted.
  if (!where) return;
  UniqueFd parent(::open(where->dir.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return;
  auto names = folder_names_at(parent.get());
  if (!names) return;
  for (const auto& name : *names) {
    if (!std::string_view(name).starts_with(kStagingPrefix)) continue;
    if (auto removed = remove_tree_at(parent.get(), name); !removed)
      std::fprintf(stderr, "Velmar: can't remove the replaced installation %s\n", removed.error().c_str());
  }
}

}  // namespace velmar::update
