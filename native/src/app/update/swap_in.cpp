#include "app/update/swap_in.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/update/archive_unpack.hpp"
#include "app/update/tree_removal.hpp"
#include "fs/write_kit.hpp"
#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

namespace velmar::update {
namespace {

// The staged tree must hold the program the relaunch will start.
Result<Ok, std::string> check_executable(int staging_fd, const std::string& name) {
  struct stat st;
  if (::fstatat(staging_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & S_IXUSR) == 0)
    return fail("the archive holds no " + name + " program");
  return Ok{};
}

// A staging folder that cannot be removed stays until the next start
// clears leftovers; the failure that led here is still the one answered.
void discard_staging(int parent, const std::string& staging) {
  if (auto removed = remove_tree_at(parent, staging); !removed)
    std::fprintf(stderr, "Velmar: the update's staging folder was left behind: %s\n", removed.error().c_str());
}

}  // namespace

Result<Ok, std::string> swap_in(const InstallLocation& where, std::string_view archive) {
  const auto parent_path = where.dir.parent_path();
  UniqueFd parent(::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return fail(parent_path.string() + ": " + os_error_text(errno));

  auto made = create_unique_directory(parent.get(), parent_path, kStagingPrefix, "Create staging folder", 0700);
  if (!made) return fail("can't make a staging folder: " + made.error().text());
  const std::string staging = std::move(*made);
  auto staged = [&]() -> Result<Ok, std::string> {
    UniqueFd fd(::openat(parent.get(), staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return fail(staging + ": " + os_error_text(errno));
    VELMAR_TRY_VOID(unpack_archive(archive, fd.get()));
    VELMAR_TRY_VOID(check_executable(fd.get(), where.executable.filename().string()));
    if (::fchmod(fd.get(), 0755) != 0) return fail(staging + ": " + os_error_text(errno));
    return Ok{};
  }();
  if (!staged) {
    discard_staging(parent.get(), staging);
    return staged;
  }

  // One step: the install directory is either all old or all new.
  const std::string name = where.dir.filename().string();
  if (::renameat2(parent.get(), staging.c_str(), parent.get(), name.c_str(), RENAME_EXCHANGE) != 0) {
    const int err = errno;
    discard_staging(parent.get(), staging);
    return fail("can't swap in the new version: " + os_error_text(err));
  }
  // The new tree is in place and visible; a failed flush cannot undo that,
  // so it is reported but does not turn the swap into a failure.
  if (::fsync(parent.get()) != 0)
    std::fprintf(stderr, "Velmar: can't flush %s after the update: %s\n", parent_path.c_str(),
                 os_error_text(errno).c_str());
  return Ok{};
}

}  // namespace velmar::update
