#include "app/update/replaced_trees.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/update/install_location.hpp"
#include "app/update/tree_removal.hpp"
#include "support/unique_fd.hpp"

namespace velmar::update {

void discard_replaced_trees(const UpdateState& state) {
  auto where = install_location(state);
  if (!where) return;
  UniqueFd parent(::open(where->dir.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return;
  std::vector<std::string> leftovers;
  if (DIR* dir = ::fdopendir(::fcntl(parent.get(), F_DUPFD_CLOEXEC, 0))) {
    while (dirent* e = ::readdir(dir)) {
      if (std::string_view(e->d_name).starts_with(kStagingPrefix)) leftovers.emplace_back(e->d_name);
    }
    ::closedir(dir);
  }
  for (const auto& name : leftovers) {
    if (auto removed = remove_tree_at(parent.get(), name); !removed)
      std::fprintf(stderr, "Velmar: can't remove the replaced installation %s\n", removed.error().c_str());
  }
}

}  // namespace velmar::update
