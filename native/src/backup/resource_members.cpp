/*
 * Turns path requests into open descriptors for the archive commands. authorized_folder checks the
 * grants and opens the Resources folder; resolve_member and archive_directory then start from that
 * descriptor to reach a single file's parent or the Archive subfolder. Containment is decided on
 * path components alone, so the walk refuses links to make that decision hold on disk.
 */
#include "backup/resource_members.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "fs/authorize.hpp"
#include "fs/resource_folder.hpp"
#include "fs/write_kit.hpp"
#include "support/utf8.hpp"

namespace velmar::backup {

namespace fs = std::filesystem;

namespace {

// The components of `path` after `folder`, or none when `folder` is not a
// leading part of it.
std::optional<std::vector<std::string>> components_after(const fs::path& folder, const fs::path& path) {
  // Whole components are compared, so "/r" leads "/r/a.txt" but not "/r2/a.txt". Empty ones, such
  // as a trailing slash yields, are skipped while matching.
  auto p = path.begin();
  for (const auto& part : folder) {
    if (part.empty()) continue;
    while (p != path.end() && p->empty()) ++p;
    if (p == path.end() || *p != part) return std::nullopt;
    ++p;
  }
  std::vector<std::string> rest;
  // Empty components are kept here; both callers drop them.
  for (; p != path.end(); ++p) rest.push_back(p->native());
  return rest;
}

NativeError hidden(const std::string& request) {
  return NativeError::invalid(
      request + " can't be archived: hidden files, saved conversations and existing archives stay in place");
}

}  // namespace

Result<ResourceFolder, NativeError> authorized_folder(const StateRegistry& states, const std::string& document_path) {
  VELMAR_TRY(GrantedPath document, authorize_existing_for_roles(states, document_path, kDocumentRoles));
  VELMAR_TRY(auto managed, resource_files::managed_folder(document));
  if (!managed) return fail(NativeError::invalid("This document has no Resources folder"));
  // The managed folder is authorised as a path of its own, not on the strength of the document's
  // grant.
  VELMAR_TRY(GrantedPath folder, authorize_existing_for_roles(states, *managed, kDocumentRoles));
  VELMAR_TRY(UniqueFd fd, open_granted_directory(folder));
  return ResourceFolder{document.path, folder.path, std::move(fd)};
}

// With the folder "/d/Res", the request "img/a.png" gives the entry "img/a.png", the name "a.png"
// and a descriptor of "/d/Res/img".
Result<Member, NativeError> resolve_member(const ResourceFolder& folder, const std::string& request) {
  // A NUL would end the name early in the system calls, so the name checked and the name opened
  // would differ.
  if (request.empty() || request.find('\0') != std::string::npos)
    return fail(NativeError::invalid("Archive paths cannot be empty"));
  const fs::path given(request);
  const fs::path candidate = given.is_absolute() ? given : folder.path / given;
  auto rest = components_after(folder.path, candidate);
  if (!rest) return fail(NativeError::invalid("Only files inside this document's Resources folder can be archived"));
  std::vector<std::string> parts;
  for (const std::string& part : *rest) {
    if (part.empty() || part == ".") continue;
    // The prefix test does not resolve "..", so "/d/Res/../x" would pass it and then leave the
    // folder.
    if (part == "..") return fail(NativeError::invalid("Archive paths cannot contain . or .."));
    parts.push_back(part);
  }
  if (parts.empty()) return fail(NativeError::invalid("Choose a file, not the Resources folder"));
  // These two names are reserved only as the first component, whereas a leading dot is refused at
  // any depth.
  if (parts.front() == "Conversations" || parts.front() == kArchiveFolder) return fail(hidden(request));
  for (const std::string& part : parts)
    if (part.starts_with(".")) return fail(hidden(request));
  // Walk down from the folder's descriptor; a subfolder that is a link is
  // refused rather than followed, wherever it leads.
  UniqueFd dir(::fcntl(folder.fd.get(), F_DUPFD_CLOEXEC, 0));
  // dir is a duplicate, so the Member can own it while the folder's descriptor stays open for
  // further requests.
  if (!dir) return fail(NativeError::io_errno("Resolve Resources folder", folder.path, errno));
  fs::path walked = folder.path;
  // Stops before the last part, which is the file; a single part leaves dir at the folder itself.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    walked /= parts[i];
    const int next = ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // Saved because the fstatat below may overwrite errno. That call only picks the message: a
      // link is reported as leading outside, anything else with the original error.
      const int err = errno;
      struct stat st{};
      if (::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return fail(NativeError::invalid("Archive source resolves outside the Resources folder"));
      return fail(NativeError::io_errno("Inspect archive source", candidate, err));
    }
    dir = UniqueFd(next);
  }
  struct stat st{};
  if (::fstatat(dir.get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(NativeError::io_errno("Inspect archive source", candidate, errno));
  if (!S_ISREG(st.st_mode)) return fail(NativeError::invalid(request + " is not a regular file"));
  return Member{candidate, entry_name(folder.path, candidate), std::move(dir), parts.back()};
}

Result<std::optional<ArchiveFolder>, NativeError> archive_directory(const ResourceFolder& folder, bool create) {
  const fs::path path = folder.path / kArchiveFolder;
  struct stat st{};
  if (::fstatat(folder.fd.get(), kArchiveFolder, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Only ENOENT means the folder is missing; any other failure must not lead to creating it.
    if (errno != ENOENT) return fail(NativeError::io_errno("Inspect Archive folder", path, errno));
    if (!create) return std::optional<ArchiveFolder>();
    if (::mkdirat(folder.fd.get(), kArchiveFolder, 0777) != 0)
      return fail(NativeError::io_errno("Create Archive folder", path, errno));
    // Makes the new folder's entry durable before an archive is put into it.
    VELMAR_TRY_VOID(sync_directory_fd(folder.fd.get(), folder.path));
  } else if (!S_ISDIR(st.st_mode)) {
    return fail(NativeError::invalid("The Resources folder's Archive entry is not a folder"));
  }
  const int fd = ::openat(folder.fd.get(), kArchiveFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // The entry can be replaced between the fstatat and this open, so a link or non-directory is
    // met here too and gets the same message.
    if (errno == ELOOP || errno == ENOTDIR)
      return fail(NativeError::invalid("The Resources folder's Archive entry is not a folder"));
    return fail(NativeError::io_errno("Inspect Archive folder", path, errno));
  }
  return std::optional<ArchiveFolder>(ArchiveFolder{path, UniqueFd(fd)});
}

std::string entry_name(const fs::path& folder, const fs::path& path) {
  auto rest = components_after(folder, path);
  std::string out;
  if (rest) {
    for (const std::string& part : *rest) {
      if (part.empty()) continue;
      if (!out.empty()) out += '/';
      out += lossy_utf8(part);
    }
    return out;
  }
  // Outside the folder the whole path is used without its root: "/x/a.txt" becomes "x/a.txt".
  for (const auto& part : path) {
    if (part.empty() || part == "/") continue;
    if (!out.empty()) out += '/';
    out += lossy_utf8(part.native());
  }
  return out;
}

bool is_archive_file_name(std::string_view name) {
  // A string_view need not end in NUL, hence the comparison bounded to four bytes.
  return is_valid_utf8(name) && !name.starts_with(".") && name.size() >= 4 &&
         strncasecmp(name.data() + name.size() - 4, ".zip", 4) == 0;
}

}  // namespace velmar::backup
