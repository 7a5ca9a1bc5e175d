#pragma once
// Part of the write kit: removes a folder tree through folder descriptors,
// never following a link, so a link planted inside cannot send the removal
// elsewhere. A few descriptors are held whatever the depth, so a deep tree
// cannot exhaust them.
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar {

struct TreeRemovalError {
  int err;            // errno
  std::string where;  // `name`, or the entry below it that failed ("name/a/b")
};

// Removes the entry `name` in the open folder `dir`, with everything below
// it; a file or link is simply unlinked, a missing entry is no failure. The
// removal runs as the step `step`, consulted once before anything is
// removed. A folder moved away while it is being emptied stops the removal
// (ESTALE) instead of redirecting it.
Result<Ok, TreeRemovalError> remove_tree_at(int dir, const std::string& name, std::string_view step);

}  // namespace velmar
