/*
 * Decides before a save whether the process may replace an existing file. refuse_unwritable
 * inspects the entry without following a link, applies the mode bits and lets the kernel overrule
 * a refusal for anyone but root.
 */
#include "fs/write_permission.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "fs/fs_step.hpp"

namespace velmar {

bool mode_allows_write(const struct stat& st, const Credentials& who) {
  if (who.euid == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  // The first matching class decides alone: with mode 0464 the owner is refused although the group
  // may write.
  if (st.st_uid == who.euid) return (st.st_mode & S_IWUSR) != 0;
  const bool member = st.st_gid == who.egid || std::ranges::find(who.groups, st.st_gid) != who.groups.end();
  if (member) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

namespace {

std::vector<gid_t> supplementary_groups() {
  int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
  // The second call can fail or return fewer groups than counted, so the list is cut to what was
  // really filled in.
  if (count > 0) groups.resize(static_cast<std::size_t>(std::max(0, ::getgroups(count, groups.data()))));
  return groups;
}

}  // namespace

Result<Ok, NativeError> refuse_unwritable(const EntryAt& target) {
  struct stat st{};
  int err = fs_step("Inspect file permissions",
                    [&] { return sys_errno([&] { return ::fstatat(target.dir, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW); }); });
  if (err == ENOENT) return Ok{};
  if (err) return fail(NativeError::io_errno("Inspect file permissions", target.shown, err));
  const std::vector<gid_t> groups = supplementary_groups();
  const Credentials who{::geteuid(), ::getegid(), groups};
  if (mode_allows_write(st, who)) return Ok{};
  // AT_EACCESS asks for the effective ids, matching `who`. Root is left out because the kernel
  // would grant it even a 0444 file.
  const bool acl_may_grant = who.euid != 0 && ::faccessat(target.dir, target.name.c_str(), W_OK, AT_EACCESS) == 0;
  if (acl_may_grant) return Ok{};
  return fail(NativeError::access_denied(display_path(target.shown)));
}

}  // namespace velmar
