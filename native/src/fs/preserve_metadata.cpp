/*
 * Gives a temporary file the metadata of the file it is to replace, in two strengths.
 * apply_destination_metadata copies the mode, ACL and user attributes, or sets a new file's mode
 * when there is nothing to copy from. keep_exact_metadata sets owner, mode, attributes and flags
 * in that order, reads them back, and syncs only when they match. Both change the temporary file
 * through its open descriptor and use its path for errors.
 */
#include "fs/preserve_metadata.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "fs/extended_attributes.hpp"
#include "fs/fs_step.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStep = "Preserve destination permissions";

// Linux file attributes (chattr); a volume without them counts as none.
Result<unsigned, int> file_flags(int fd) {
  unsigned flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) return flags;
  // With 0 for such volumes, two files without flags compare equal, and keep_exact_metadata skips
  // the setting call that would fail there.
  if (errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL) return 0u;
  return fail(errno);
}

Result<Ok, NativeError> step(const char* operation, const fs::path& temp_path, auto&& call) {
  // fs_step answers 0 for success, otherwise an errno value that goes into the error with the
  // operation's name.
  if (int err = fs_step(operation, call)) return fail(NativeError::io_errno(operation, temp_path, err));
  return Ok{};
}

}  // namespace

mode_t current_umask() {
  // /proc reports it without the set-and-restore race of umask(2).
  std::ifstream status("/proc/self/status");
  std::string line;
  // The value is octal text: "0022" after the label gives 022, which is 18 in decimal.
  while (std::getline(status, line))
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  // Reached when the status file cannot be read or has no such line.
  return 022;
}

Result<Ok, NativeError> apply_destination_metadata(int temp_fd, const fs::path& temp_path, const EntryAt& entry) {
  struct stat st{};
  // O_PATH with O_NOFOLLOW opens a final link itself instead of failing, so a link has to be found
  // by its mode.
  UniqueFd opened(::openat(entry.dir, entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!opened || ::fstat(opened.get(), &st) != 0 || S_ISLNK(st.st_mode)) {
    // A link counts as no target: ENOENT sends it on to the new-file mode below, while other
    // errors are returned.
    if (opened && S_ISLNK(st.st_mode)) errno = ENOENT;
    if (errno != ENOENT) return fail(NativeError::io_errno(kStep, temp_path, errno));
    // With a umask of 022 this gives 0644.
    mode_t mode = 0666 & ~current_umask();
    return step(kStep, temp_path, [&] { return sys_errno([&] { return ::fchmod(temp_fd, mode); }); });
  }
  // The mask drops the file type but keeps the set-id and sticky bits: 0100640 becomes 0640.
  VELMAR_TRY_VOID(step(kStep, temp_path, [&] { return sys_errno([&] { return ::fchmod(temp_fd, st.st_mode & 07777); }); }));
  // Setting the ACL also sets the group bits to its mask, as on the target.
  if (int err = copy_extended_attributes(opened.get(), temp_fd, AttributeCopy::AclAndUser, kStep))
    return fail(NativeError::io_errno(kStep, temp_path, err));
  return Ok{};
}

Result<Ok, NativeError> keep_exact_metadata(int original_fd, const fs::path& original, int temp_fd,
                                            const fs::path& temp_path, NativeError mismatch) {
  struct stat want{};
  if (::fstat(original_fd, &want) != 0)
    return fail(NativeError::io_errno("Inspect original document metadata", original, errno));
  // Ownership goes first: on Linux a change of owner can clear the set-id bits and file
  // capabilities, which the mode and attribute steps then put back.
  VELMAR_TRY_VOID(step("Preserve prepared document ownership", temp_path,
                       [&] { return sys_errno([&] { return ::fchown(temp_fd, want.st_uid, want.st_gid); }); }));
  VELMAR_TRY_VOID(step("Preserve prepared document mode", temp_path,
                       [&] { return sys_errno([&] { return ::fchmod(temp_fd, want.st_mode & 07777); }); }));
  VELMAR_TRY_VOID(step("Preserve prepared document ACLs and extended attributes", temp_path, [&] {
    return copy_extended_attributes(original_fd, temp_fd, AttributeCopy::Every, "Set extended attribute");
  }));
  auto want_flags = file_flags(original_fd);
  if (!want_flags)
    return fail(NativeError::io_errno("Preserve prepared document flags", temp_path, want_flags.error()));
  auto have_flags = file_flags(temp_fd);
  if (!have_flags)
    return fail(NativeError::io_errno("Preserve prepared document flags", temp_path, have_flags.error()));
  // Flags follow the other changes because an immutable flag, once set, makes the kernel refuse
  // them.
  if (*have_flags != *want_flags)
    VELMAR_TRY_VOID(step("Preserve prepared document flags", temp_path, [&] {
      unsigned flags = *want_flags;
      return sys_errno([&] { return ::ioctl(temp_fd, FS_IOC_SETFLAGS, &flags); });
    }));

  struct stat have{};
  if (::fstat(temp_fd, &have) != 0)
    return fail(NativeError::io_errno("Verify prepared document metadata", temp_path, errno));
  // Flags that cannot be read back count as a mismatch, not as an error of their own.
  auto flags_now = file_flags(temp_fd);
  // Attributes are compared by path, so both paths must still name the files that the descriptors
  // hold open.
  VELMAR_TRY(std::string temp_attributes, extended_attributes_revision(temp_path));
  VELMAR_TRY(std::string original_attributes, extended_attributes_revision(original));
  if (!flags_now || *flags_now != *want_flags || (have.st_mode & 07777) != (want.st_mode & 07777) ||
      have.st_uid != want.st_uid || have.st_gid != want.st_gid || temp_attributes != original_attributes)
    return fail(std::move(mismatch));
  // Runs after the check, so a file that fails it is not flushed.
  return step("Sync prepared document metadata", temp_path, [&] { return sys_errno([&] { return ::fsync(temp_fd); }); });
}

}  // namespace velmar
