#include "fs/preserve_metadata.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "fs/fs_step.hpp"
#include "support/unique_fd.hpp"

namespace velmar {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStep = "Preserve destination permissions";
constexpr const char* kAclName = "system.posix_acl_access";

bool unsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP || err == ENODATA; }

// The value of one attribute, nullopt when absent or unsupported; errno on
// other failures.
Result<std::optional<std::vector<char>>, int> read_xattr(const fs::path& path, const char* name) {
  for (;;) {
    ssize_t n = ::getxattr(path.c_str(), name, nullptr, 0);
    if (n < 0) {
      if (unsupported(errno)) return std::optional<std::vector<char>>();
      return fail(errno);
    }
    std::vector<char> value(static_cast<std::size_t>(n));
    ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;  // grew in between
    if (got < 0) return unsupported(errno) ? Result<std::optional<std::vector<char>>, int>(std::nullopt) : fail(errno);
    value.resize(static_cast<std::size_t>(got));
    return std::optional(std::move(value));
  }
}

std::vector<std::string> user_xattr_names(const fs::path& path) {
  std::vector<std::string> names;
  ssize_t n = ::listxattr(path.c_str(), nullptr, 0);
  if (n <= 0) return names;
  std::vector<char> buf(static_cast<std::size_t>(n));
  n = ::listxattr(path.c_str(), buf.data(), buf.size());
  if (n <= 0) return names;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n);) {
    std::string name(buf.data() + i);
    i += name.size() + 1;
    if (name.starts_with("user.")) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

mode_t current_umask() {
  // /proc reports it without the set-and-restore race of umask(2).
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

Result<Ok, NativeError> apply_destination_metadata(int temp_fd, const fs::path& temp_path, const EntryAt& entry) {
  struct stat st{};
  // Attributes are read through the opened entry: an O_PATH descriptor
  // takes no *xattr calls of its own, its /proc name does.
  UniqueFd opened(::openat(entry.dir, entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!opened || ::fstat(opened.get(), &st) != 0 || S_ISLNK(st.st_mode)) {
    if (opened && S_ISLNK(st.st_mode)) errno = ENOENT;
    if (errno != ENOENT) return fail(NativeError::io_errno(kStep, temp_path, errno));
    mode_t mode = 0666 & ~current_umask();
    if (int err = fs_step(kStep, [&] { return sys_errno([&] { return ::fchmod(temp_fd, mode); }); }))
      return fail(NativeError::io_errno(kStep, temp_path, err));
    return Ok{};
  }
  if (int err = fs_step(kStep, [&] { return sys_errno([&] { return ::fchmod(temp_fd, st.st_mode & 07777); }); }))
    return fail(NativeError::io_errno(kStep, temp_path, err));
  const fs::path target = "/proc/self/fd/" + std::to_string(opened.get());

  // Setting the ACL also sets the group bits to its mask, as on the target.
  auto acl = read_xattr(target, kAclName);
  if (!acl) return fail(NativeError::io_errno(kStep, temp_path, acl.error()));
  if (*acl) {
    const auto& v = **acl;
    if (int err = fs_step(kStep, [&] { return sys_errno([&] { return ::fsetxattr(temp_fd, kAclName, v.data(), v.size(), 0); }); }))
      return fail(NativeError::io_errno(kStep, temp_path, err));
  }
  // user.* attributes are carried over where the volume takes them; their
  // loss does not widen access, so it does not fail the save.
  for (const auto& name : user_xattr_names(target)) {
    auto value = read_xattr(target, name.c_str());
    if (value && *value) ::fsetxattr(temp_fd, name.c_str(), (**value).data(), (**value).size(), 0);
  }
  return Ok{};
}

}  // namespace velmar
