/*
 * Decides from the executable path resolved at start whether this copy may replace itself,
 * checking the two names before write access.
 */
#include "app/update/install_location.hpp"

#include <unistd.h>

#include <cerrno>

#include "support/os_error.hpp"

namespace velmar::update {

Result<InstallLocation, std::string> install_location(const UpdateState& state) {
  if (!state.executable()) return fail(state.executable().error());
  const auto& exe = state.executable().value();
  InstallLocation where{exe.parent_path(), exe};
  if (exe.filename() != "velmar" || where.dir.filename() != "velmar")
    return fail("this copy of Velmar (" + exe.string() + ") is not a self-updating installation");
  // The parent counts too, because the staging folder is created there and the exchange renames
  // entries in it.
  for (const auto& dir : {where.dir, where.dir.parent_path()}) {
    if (::access(dir.c_str(), W_OK) != 0) return fail(dir.string() + " is not writable: " + os_error_text(errno));
  }
  return where;
}

}  // namespace velmar::update
