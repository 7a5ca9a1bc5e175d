#pragma once
// The update's folders are removed by the write kit's tree removal (no link
// followed, a few descriptors at any depth), under the step "Remove folder".
#include <string>

#include "support/result.hpp"

namespace velmar::update {

// Removes `name` in the directory `dir_fd`, with everything below it; the
// failure names the entry that could not be removed.
Result<Ok, std::string> remove_tree_at(int dir_fd, const std::string& name);

}  // namespace velmar::update
