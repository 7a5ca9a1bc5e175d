/*
 * Opens a document's resource folder and the folders below it by descriptor, and offers the path
 * comparison and bounded read used on them. Both resource folder calls get a path from
 * resource_files and end in open_known, which reopens it relative to the owner's directory.
 */
#include "conversations/owner_folder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fs/resource_folder.hpp"

namespace velmar::conversations {

namespace {

namespace fs = std::filesystem;

// Just the last component of `folder` is opened, so the folder must lie directly in the owner's
// directory.
Result<OpenFolder, NativeError> open_known(const GrantedPath& owner, const fs::path& folder) {
  auto fd = open_subfolder(owner.dir.get(), folder.filename().native());
  if (!fd) return fail(NativeError::io_errno("Inspect resource folder", folder, fd.error()));
  return OpenFolder{std::move(*fd), folder};
}

std::vector<std::string> components(const fs::path& p) {
  std::vector<std::string> parts;
  for (const auto& part : p) {
    // A trailing separator yields an empty part, so "a/./b/" and "a//b" both become a, b. ".." is
    // kept and not resolved.
    if (part.empty() || part == ".") continue;
    parts.push_back(part.native());
  }
  return parts;
}

}  // namespace

Result<std::optional<OpenFolder>, NativeError> open_resource_folder(const GrantedPath& owner) {
  VELMAR_TRY(auto folder, resource_files::managed_folder(owner));
  if (!folder) return std::optional<OpenFolder>();
  VELMAR_TRY(OpenFolder open, open_known(owner, *folder));
  return std::optional<OpenFolder>(std::move(open));
}

Result<OpenFolder, NativeError> ensure_resource_folder(const GrantedPath& owner) {
  VELMAR_TRY(fs::path folder, resource_files::ensure_folder(owner));
  return open_known(owner, folder);
}

Result<UniqueFd, int> open_subfolder(int dir, const std::string& name) {
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  return UniqueFd(fd);
}

bool same_path(const fs::path& a, const fs::path& b) {
  if (a.is_absolute() != b.is_absolute()) return false;
  return components(a) == components(b);
}

Result<std::string, int> read_at_most(int fd, std::size_t limit) {
  std::string bytes;
  char buf[65536];
  while (bytes.size() < limit) {
    // Never asks for more than is left, so the result cannot exceed `limit`. Callers pass their
    // maximum plus one to tell a full file from an oversized one.
    const std::size_t want = std::min(sizeof buf, limit - bytes.size());
    ssize_t got = ::read(fd, buf, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errno);
    if (got == 0) break;
    bytes.append(buf, static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace velmar::conversations
