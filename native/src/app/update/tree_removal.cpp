/*
 * Forwards to the shared tree removal with a fixed step name and flattens its structured error
 * into "where: reason" text.
 */
#include "app/update/tree_removal.hpp"

#include "fs/tree_removal.hpp"
#include "support/os_error.hpp"

namespace velmar::update {

Result<Ok, std::string> remove_tree_at(int dir_fd, const std::string& name) {
  auto removed = velmar::remove_tree_at(dir_fd, name, "Remove folder");
  if (!removed) return fail(removed.error().where + ": " + os_error_text(removed.error().err));
  return Ok{};
}

}  // namespace velmar::update
