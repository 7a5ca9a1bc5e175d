/*
 * Finds, creates and fills the resource folder that belongs to a Markdown document. Work goes
 * through the document's opened parent folder and then the opened resource folder, so later steps
 * stay in the same directories even if a path is renamed meanwhile. An import opens the source
 * first, then finds or makes the marked folder, creates a new file under a free name, copies,
 * syncs and verifies, and only then removes the original for a move. Failures after the new file
 * exists remove that file again. The path overloads open the document's parent and pass on to the
 * others.
 */
#include "fs/resource_folder.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "fs/conversation_file.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "fs/preserve_metadata.hpp"
#include "fs/revision.hpp"
#include "fs/write_kit.hpp"
#include "support/utf8.hpp"

namespace velmar::resource_files {

namespace {

namespace fs = std::filesystem;

// The marker content is 26 bytes, so reading up to 128 is enough to notice extra bytes after it
// without loading a large file.
constexpr std::size_t kMarkerReadLimit = 128;
constexpr int kMaxCollisionNumber = 9999;
constexpr const char* kSourceChanged = "The source changed while it was being copied; it was not removed";

bool is_document_extension(const std::string& ext) {
  // The extension arrives with its dot, so a length below 2 means none at all or a lone dot; the
  // word compared starts after the dot.
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  const char* word = ext.c_str() + 1;
  return strcasecmp(word, "md") == 0 || strcasecmp(word, "mdlock") == 0 || strcasecmp(word, "markdown") == 0;
}

Result<fs::path, NativeError> canonical(const fs::path& path, const char* operation) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return fail(NativeError::io_errno(operation, path, errno));
  return fs::path(resolved.get());
}

// A resource folder opened through its document's folder.
struct OpenFolder {
  UniqueFd fd;
  fs::path path;
};

// Drops the last extension only: "notes.md" gives "notes" and "a.b.md" gives "a.b". This must
// agree with folder(), which does the same on the whole path.
std::string folder_name(const GrantedPath& document) { return fs::path(document.name).replace_extension().native(); }

// The marker goes through the write kit: readers see no marker or the whole
// one, never a torn one that would make the folder look unmanaged.
Result<Ok, NativeError> write_marker(const OpenFolder& folder, int parent_fd) {
  const fs::path marker = folder.path / kMarkerName;
  VELMAR_TRY(TempFileGuard temp,
             TempFileGuard::create(folder.fd.get(), folder.path, "resource-marker", "Create resource marker"));
  VELMAR_TRY_VOID(write_temporary(temp, kMarkerContent, "Write resource marker"));
  VELMAR_TRY(int fd, temp.file());
  // The final permissions are set before the marker gets its name: with a umask of 022, 0666
  // becomes 0644.
  if (int err = fs_step("Write resource marker", [&] {
        return sys_errno([&] { return ::fchmod(fd, 0666 & ~current_umask()); });
      }))
    return fail(NativeError::io_errno("Write resource marker", marker, err));
  VELMAR_TRY_VOID(sync_temporary(temp, "Write resource marker"));
  VELMAR_TRY_VOID(publish_temporary(temp, EntryAt{folder.fd.get(), kMarkerName, marker}, Publish::NoReplace));
  // The folder is synced for the marker's name, then its parent for the folder's own name, since a
  // new directory entry is only durable once the directory holding it is synced.
  VELMAR_TRY_VOID(sync_directory_fd(folder.fd.get(), folder.path));
  return sync_directory_fd(parent_fd, folder.path.parent_path());
}

// The folder when it exists as a real, marked directory; else nothing.
Result<std::optional<OpenFolder>, NativeError> open_managed(const GrantedPath& document) {
  VELMAR_TRY(auto dir, folder(document.path));
  const std::string name = folder_name(document);
  // O_NOFOLLOW with O_DIRECTORY refuses a link or a plain file under the folder's name; those
  // cases and a missing folder mean "not managed" below, while other errors are reported.
  UniqueFd fd(::openat(document.dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return std::optional<OpenFolder>();
    return fail(NativeError::io_errno("Inspect resource folder", dir, errno));
  }
  const fs::path marker = dir / kMarkerName;
  // No marker (or a dangling link) leaves the folder unmanaged; a marker that
  // cannot be opened as a plain file is an error.
  struct stat st{};
  if (::fstatat(fd.get(), kMarkerName, &st, 0) != 0) return std::optional<OpenFolder>();
  VELMAR_TRY(UniqueFd file, open_regular_file_nofollow_at(fd.get(), kMarkerName, marker));
  std::array<char, kMarkerReadLimit> bytes{};
  std::size_t have = 0;
  // A read may return fewer bytes than asked for, so the loop goes on until end of file or a full
  // buffer. Comparing after a single short read could reject a valid marker.
  while (have < bytes.size()) {
    ssize_t got = ::read(file.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(NativeError::io_errno("Read resource marker", marker, errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  // The comparison is exact: a missing newline or one extra byte leaves the folder unmanaged.
  if (std::string_view(bytes.data(), have) != kMarkerContent) return std::optional<OpenFolder>();
  return std::optional(OpenFolder{std::move(fd), dir});
}

Result<OpenFolder, NativeError> ensure_open(const GrantedPath& document) {
  // Checked before looking for a folder, so a conversation is refused even when a marked folder
  // already lies beside it.
  VELMAR_TRY(bool conversation, is_conversation_file(document.at()));
  if (conversation) return fail(NativeError::invalid("A conversation cannot own a companion folder"));
  VELMAR_TRY(auto existing, open_managed(document));
  if (existing) return std::move(*existing);
  VELMAR_TRY(auto dir, folder(document.path));
  const std::string name = folder_name(document);
  // An existing unmarked folder, file or link of this name makes mkdirat fail with EEXIST, which
  // is how such an entry is kept from being adopted.
  if (::mkdirat(document.dir.get(), name.c_str(), 0777) != 0)
    return fail(NativeError::io_errno("Create resource folder (existing folders are never adopted)", dir, errno));
  OpenFolder made{UniqueFd(::openat(document.dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), dir};
  auto marked = made.fd ? write_marker(made, document.dir.get())
                        : Result<Ok, NativeError>(fail(NativeError::io_errno("Open resource folder", dir, errno)));
  if (!marked) {
    // The marker has to go first because AT_REMOVEDIR removes only an empty directory. If
    // something else has been put inside meanwhile, the folder stays; the first error is returned
    // either way.
    if (made.fd) ::unlinkat(made.fd.get(), kMarkerName, 0);
    ::unlinkat(document.dir.get(), name.c_str(), AT_REMOVEDIR);
    return fail(std::move(marked).error());
  }
  return made;
}

// "stem (n).ext", or "stem (n)" for a name without an extension.
std::string numbered_name(const std::string& stem, const std::string& ext, int n) {
  std::string name = stem + " (" + std::to_string(n) + ")";
  if (!ext.empty()) name += "." + ext;
  return name;
}

// The open descriptor is kept with the name: the copy is written through the descriptor, and the
// name is needed to remove the file after a failure.
struct CopyTarget {
  std::string name;
  fs::path path;
  UniqueFd fd;
};

// A new, exclusively created file in the folder named after the source.
Result<CopyTarget, NativeError> create_copy_target(const OpenFolder& folder, const fs::path& name) {
  const std::string stem = lossy_utf8(name.stem().native());
  std::string ext = lossy_utf8(name.extension().native());
  if (!ext.empty()) ext.erase(0, 1);
  // O_EXCL lets the kernel settle whether a name is free, with no gap between check and creation.
  // For "photo.png" the tries are "photo.png", "photo (1).png" and so on up to 9999; only EEXIST
  // moves on to the next number.
  for (int n = 0; n <= kMaxCollisionNumber; ++n) {
    std::string candidate = n == 0 ? lossy_utf8(name.native()) : numbered_name(stem, ext, n);
    UniqueFd fd(::openat(folder.fd.get(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    fs::path shown = folder.path / candidate;
    if (fd) return CopyTarget{std::move(candidate), std::move(shown), std::move(fd)};
    if (errno != EEXIST) return fail(NativeError::io_errno("Create resource copy", shown, errno));
  }
  return fail(NativeError::invalid("Too many resource filename collisions"));
}

// Steps after the target exists; any failure leaves the source in place.
Result<Ok, NativeError> copy_and_verify(int source_fd, const fs::path& source, const std::string& token,
                                        const CopyTarget& target, const OpenFolder& folder, bool move) {
  std::array<char, 65536> buffer;
  std::uint64_t copied = 0;
  for (;;) {
    ssize_t got = ::read(source_fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(NativeError::io_errno("Copy resource", target.path, errno));
    if (got == 0) break;
    if (int err = write_all(target.fd.get(), std::string_view(buffer.data(), static_cast<std::size_t>(got))))
      return fail(NativeError::io_errno("Copy resource", target.path, err));
    copied += static_cast<std::uint64_t>(got);
  }
  // The data must reach the disk before the original can be removed, or a crash after a move could
  // lose both.
  if (::fsync(target.fd.get()) != 0) return fail(NativeError::io_errno("Sync resource copy", target.path, errno));
  struct stat after{};
  if (::fstat(source_fd, &after) != 0) return fail(NativeError::io_errno("Reinspect open resource", source, errno));
  // The byte count must match the size reported now, and the token must match the one taken before
  // copying. If 100 bytes were read but the file has since grown to 120, the copy is rejected.
  if (copied != static_cast<std::uint64_t>(after.st_size) || entry_token_for_metadata(after) != token)
    return fail(NativeError::invalid(kSourceChanged));
  VELMAR_TRY_VOID(sync_directory_fd(folder.fd.get(), folder.path));
  // The name may have been pointed at another file while we copied.
  VELMAR_TRY(auto now, entry_token(source));
  if (now != token) return fail(NativeError::invalid(kSourceChanged));
  if (move && ::unlink(source.c_str()) != 0)
    return fail(NativeError::io_errno("Remove original resource", source, errno));
  return Ok{};
}

}  // namespace

Result<fs::path, NativeError> folder(const fs::path& document) {
  // Only the text is examined: "/d/notes.md" gives "/d/notes" whether or not either exists, and
  // "/d/notes.txt" is an error.
  if (!is_document_extension(document.extension().native()))
    return fail(NativeError::invalid("Resources require a saved Markdown document"));
  return fs::path(document).replace_extension();
}

Result<std::optional<fs::path>, NativeError> managed_folder(const GrantedPath& document) {
  VELMAR_TRY(auto open, open_managed(document));
  if (!open) return std::optional<fs::path>();
  return std::optional(open->path);
}

Result<fs::path, NativeError> ensure_folder(const GrantedPath& document) {
  VELMAR_TRY(OpenFolder made, ensure_open(document));
  return made.path;
}

Result<fs::path, NativeError> import_file(const fs::path& source, const GrantedPath& document, bool move) {
  // Links are resolved for this comparison only, so a link to the document is caught as well; the
  // copy itself works from the path as given.
  VELMAR_TRY(auto source_canonical, canonical(source, "Resolve dropped file"));
  if (source_canonical == document.path) return fail(NativeError::invalid("A document cannot be moved into its own Resources"));
  VELMAR_TRY(auto source_fd, open_regular_file_nofollow(source));
  VELMAR_TRY(OpenFolder dir, ensure_open(document));
  // A file already in the folder is returned as it is, for a move too, so it is neither duplicated
  // nor deleted.
  if (paths_equal(source.parent_path().native(), dir.path.native())) return source;
  const fs::path name = source.filename();
  if (name.empty()) return fail(NativeError::invalid("Resource has no filename"));
  struct stat before{};
  if (::fstat(source_fd.get(), &before) != 0) return fail(NativeError::io_errno("Inspect open resource", source, errno));
  // Taken from the open descriptor before the first read, as the reference for both later checks.
  const std::string token = entry_token_for_metadata(before);
  VELMAR_TRY(CopyTarget target, create_copy_target(dir, name));
  auto done = copy_and_verify(source_fd.get(), source, token, target, dir, move);
  if (!done) {
    target.fd.reset();
    ::unlinkat(dir.fd.get(), target.name.c_str(), 0);
    return fail(std::move(done).error());
  }
  // By now the original is gone and the copy verified, so this sync is not turned into a failure
  // of the import.
  if (move) sync_directory_after_commit(source.parent_path(), "Move resource");
  return target.path;
}

// By path, for callers that hold a checked document path.
Result<std::optional<fs::path>, NativeError> managed_folder(const fs::path& document) {
  VELMAR_TRY(GrantedPath opened, open_parent_by_path(document));
  return managed_folder(opened);
}

Result<fs::path, NativeError> ensure_folder(const fs::path& document) {
  VELMAR_TRY(GrantedPath opened, open_parent_by_path(document));
  return ensure_folder(opened);
}

Result<fs::path, NativeError> import_file(const fs::path& source, const fs::path& document, bool move) {
  // Resolving links first means the resource folder is placed beside the real document, not beside
  // a link to it.
  VELMAR_TRY(auto document_canonical, canonical(document, "Resolve destination document"));
  VELMAR_TRY(GrantedPath opened, open_parent_by_path(document_canonical));
  return import_file(source, opened, move);
}

}  // namespace velmar::resource_files
