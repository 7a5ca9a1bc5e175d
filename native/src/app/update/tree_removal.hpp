#pragma once
// Removes a directory tree through directory descriptors, never following
// a link, so a link planted inside cannot send the removal elsewhere.
#include <string>

#include "support/result.hpp"

namespace velmar::update {

// Removes `name` in the directory `dir_fd`, with everything below it. Holds
// a few descriptors whatever the depth, so a deep tree cannot exhaust them.
Result<Ok, std::string> remove_tree_at(int dir_fd, const std::string& name);

}  // namespace velmar::update
