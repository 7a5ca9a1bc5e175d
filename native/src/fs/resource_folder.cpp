#include "fs/resource_folder.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "fs/atomic_write.hpp"
#include "fs/conversation_file.hpp"
#include "fs/path_syntax.hpp"
#include "fs/revision.hpp"
#include "fs/utf8.hpp"

namespace velmar::resource_files {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMarkerReadLimit = 128;
constexpr int kMaxCollisionNumber = 9999;
constexpr const char* kSourceChanged = "The source changed while it was being copied; it was not removed";

bool is_document_extension(const std::string& ext) {
  if (ext.size() < 2 || !is_valid_utf8(ext)) return false;
  const char* word = ext.c_str() + 1;
  return strcasecmp(word, "md") == 0 || strcasecmp(word, "mdlock") == 0 || strcasecmp(word, "markdown") == 0;
}

Result<fs::path, NativeError> canonical(const fs::path& path, const char* operation) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), std::free);
  if (!resolved) return fail(NativeError::io_errno(operation, path, errno));
  return fs::path(resolved.get());
}

Result<Ok, NativeError> write_marker(const fs::path& dir) {
  const fs::path marker = dir / kMarkerName;
  UniqueFd fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return fail(NativeError::io_errno("Create resource marker", marker, errno));
  if (int err = write_all(fd.get(), kMarkerContent)) return fail(NativeError::io_errno("Write resource marker", marker, err));
  if (::fsync(fd.get()) != 0) return fail(NativeError::io_errno("Write resource marker", marker, errno));
  VELMAR_TRY_VOID(sync_directory(dir));
  return sync_directory(dir.parent_path());
}

// "stem (n).ext", or "stem (n)" for a name without an extension.
std::string numbered_name(const std::string& stem, const std::string& ext, int n) {
  std::string name = stem + " (" + std::to_string(n) + ")";
  if (!ext.empty()) name += "." + ext;
  return name;
}

// A new, exclusively created file in `dir` named after the source.
Result<std::pair<fs::path, UniqueFd>, NativeError> create_copy_target(const fs::path& dir, const fs::path& name) {
  const std::string stem = lossy_utf8(name.stem().native());
  std::string ext = lossy_utf8(name.extension().native());
  if (!ext.empty()) ext.erase(0, 1);
  for (int n = 0; n <= kMaxCollisionNumber; ++n) {
    const fs::path candidate = dir / (n == 0 ? lossy_utf8(name.native()) : numbered_name(stem, ext, n));
    UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd) return std::pair{candidate, std::move(fd)};
    if (errno != EEXIST) return fail(NativeError::io_errno("Create resource copy", candidate, errno));
  }
  return fail(NativeError::invalid("Too many resource filename collisions"));
}

// Steps after the target exists; any failure leaves the source in place.
Result<Ok, NativeError> copy_and_verify(int source_fd, const fs::path& source, const std::string& token, int target_fd,
                                        const fs::path& target, const fs::path& dir, bool move) {
  std::array<char, 65536> buffer;
  std::uint64_t copied = 0;
  for (;;) {
    ssize_t got = ::read(source_fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(NativeError::io_errno("Copy resource", target, errno));
    if (got == 0) break;
    if (int err = write_all(target_fd, std::string_view(buffer.data(), static_cast<std::size_t>(got))))
      return fail(NativeError::io_errno("Copy resource", target, err));
    copied += static_cast<std::uint64_t>(got);
  }
  if (::fsync(target_fd) != 0) return fail(NativeError::io_errno("Sync resource copy", target, errno));
  struct stat after{};
  if (::fstat(source_fd, &after) != 0) return fail(NativeError::io_errno("Reinspect open resource", source, errno));
  if (copied != static_cast<std::uint64_t>(after.st_size) || entry_token_for_metadata(after) != token)
    return fail(NativeError::invalid(kSourceChanged));
  VELMAR_TRY_VOID(sync_directory(dir));
  // The name may have been pointed at another file while we copied.
  VELMAR_TRY(auto now, entry_token(source));
  if (now != token) return fail(NativeError::invalid(kSourceChanged));
  if (move && ::unlink(source.c_str()) != 0)
    return fail(NativeError::io_errno("Remove original resource", source, errno));
  return Ok{};
}

}  // namespace

Result<fs::path, NativeError> folder(const fs::path& document) {
  if (!is_document_extension(document.extension().native()))
    return fail(NativeError::invalid("Resources require a saved Markdown document"));
  return fs::path(document).replace_extension();
}

Result<std::optional<fs::path>, NativeError> managed_folder(const fs::path& document) {
  VELMAR_TRY(auto dir, folder(document));
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<fs::path>();
    return fail(NativeError::io_errno("Inspect resource folder", dir, errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::optional<fs::path>();
  const fs::path marker = dir / kMarkerName;
  if (::stat(marker.c_str(), &st) != 0) return std::optional<fs::path>();
  VELMAR_TRY(auto fd, open_regular_file_nofollow(marker));
  std::array<char, kMarkerReadLimit> bytes;
  std::size_t have = 0;
  while (have < bytes.size()) {
    ssize_t got = ::read(fd.get(), bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(NativeError::io_errno("Read resource marker", marker, errno));
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  if (std::string_view(bytes.data(), have) != kMarkerContent) return std::optional<fs::path>();
  return std::optional<fs::path>(dir);
}

Result<fs::path, NativeError> ensure_folder(const fs::path& document) {
  VELMAR_TRY(bool conversation, is_conversation_file(document));
  if (conversation) return fail(NativeError::invalid("A conversation cannot own a companion folder"));
  VELMAR_TRY(auto existing, managed_folder(document));
  if (existing) return *existing;
  VELMAR_TRY(auto dir, folder(document));
  if (::mkdir(dir.c_str(), 0777) != 0)
    return fail(NativeError::io_errno("Create resource folder (existing folders are never adopted)", dir, errno));
  auto marked = write_marker(dir);
  if (!marked) {
    ::unlink((dir / kMarkerName).c_str());
    ::rmdir(dir.c_str());
    return fail(std::move(marked).error());
  }
  return dir;
}

Result<fs::path, NativeError> import_file(const fs::path& source, const fs::path& document, bool move) {
  VELMAR_TRY(auto source_canonical, canonical(source, "Resolve dropped file"));
  VELMAR_TRY(auto document_canonical, canonical(document, "Resolve destination document"));
  if (source_canonical == document_canonical)
    return fail(NativeError::invalid("A document cannot be moved into its own Resources"));
  VELMAR_TRY(auto source_fd, open_regular_file_nofollow(source));
  VELMAR_TRY(auto dir, ensure_folder(document));
  if (paths_equal(source.parent_path().native(), dir.native())) return source;
  const fs::path name = source.filename();
  if (name.empty()) return fail(NativeError::invalid("Resource has no filename"));
  struct stat before{};
  if (::fstat(source_fd.get(), &before) != 0) return fail(NativeError::io_errno("Inspect open resource", source, errno));
  const std::string token = entry_token_for_metadata(before);
  VELMAR_TRY(auto target, create_copy_target(dir, name));
  auto done = copy_and_verify(source_fd.get(), source, token, target.second.get(), target.first, dir, move);
  if (!done) {
    target.second.reset();
    ::unlink(target.first.c_str());
    return fail(std::move(done).error());
  }
  if (move) sync_directory_after_commit(source.parent_path(), "Move resource");
  return target.first;
}

}  // namespace velmar::resource_files
