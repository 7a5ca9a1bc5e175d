/*
 * Unpacks a gzip-compressed tar held in memory below an open directory. A single pass reads each
 * header, checks name, type, depth and declared size, then opens the parent folders and streams
 * the file data to disk. Folder modes and folder flushes wait until the last entry, working from
 * two lists collected on the way. The first failure ends the run and removes nothing, so the
 * directory may then hold part of an archive.
 */
#include "app/update/archive_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "support/os_error.hpp"
#include "support/unique_fd.hpp"

namespace velmar::update {
namespace {

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

constexpr la_int64_t kTarBlock = 512;

// The name's parts, without "." and empty parts; none for an unsafe name.
std::optional<std::vector<std::string>> safe_parts(const char* name) {
  if (name == nullptr || *name == '\0' || *name == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::string_view rest = name;
  while (!rest.empty()) {
    // For `./bin//app` the parts are `.`, `bin`, an empty one and `app`; `bin` and `app` are kept.
    // A `..` fails the name even where it would stay inside, as in `a/../b`.
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Present but empty for names such as `./`, which mean the root itself; the caller tells this
  // apart from an unsafe name.
  return parts;
}

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "the archive is damaged";
}

// Opens (creating when missing) each directory along `parts`, never
// following a link.
Result<UniqueFd, std::string> open_dirs(int root, const std::vector<std::string>& parts, std::size_t count,
                                        std::vector<std::string>& created) {
  // A duplicate, so the result can be owned and closed while `root` stays open. With `count` 0 it
  // is what comes back.
  UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    path += (path.empty() ? "" : "/") + parts[i];
    // An existing folder is fine, since a folder can appear both as its own entry and as the
    // parent of others.
    if (::mkdirat(current.get(), parts[i].c_str(), 0700) == 0) {
      created.push_back(path);
    } else if (errno != EEXIST) {
      return fail(path + ": " + os_error_text(errno));
    }
    // Opened relative to the folder just reached, not by full path, so a link at any level fails
    // the open. An existing plain file, let through as EEXIST above, fails here too.
    UniqueFd next(::openat(current.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(path + ": " + os_error_text(errno));
    current = std::move(next);
  }
  return current;
}

// Writes one file entry of at most `size_limit` bytes, as its header declared.
Result<Ok, std::string> write_file(archive* a, int dir_fd, const std::string& name, const std::string& shown,
                                   mode_t mode, std::uint64_t size_limit) {
  // O_EXCL: an entry given twice must not overwrite the first.
  UniqueFd fd(::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return fail(shown + ": " + os_error_text(errno));
  const void* block;
  size_t size;
  la_int64_t offset;
  off_t written = 0;
  for (;;) {
    const int rc = archive_read_data_block(a, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK) return fail(shown + ": " + archive_error(a));
    // The reader keeps to the header's size; checked here too so that the
    // total bound never rests on it alone.
    if (offset < 0 || static_cast<std::uint64_t>(offset) + size > size_limit)
      return fail(shown + ": the entry holds more than its header declares");
    // Sparse entries leave holes between blocks.
    if (offset != written && ::lseek(fd.get(), offset, SEEK_SET) < 0) return fail(shown + ": " + os_error_text(errno));
    const char* p = static_cast<const char*>(block);
    // write may take less than it was offered, so the remainder is offered again.
    for (size_t left = size; left > 0;) {
      const ssize_t n = ::write(fd.get(), p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(shown + ": " + os_error_text(errno));
      p += n;
      left -= static_cast<size_t>(n);
    }
    written = offset + static_cast<off_t>(size);
  }
  // An empty block after a hole moves the position without extending the file, so ftruncate sets
  // the length. The mode is set by fchmod because the umask doesn't affect it; 0666 becomes 0644,
  // and set-id bits drop out.
  if (::ftruncate(fd.get(), written) != 0 || ::fchmod(fd.get(), mode & 0755) != 0 || ::fsync(fd.get()) != 0)
    return fail(shown + ": " + os_error_text(errno));
  return Ok{};
}

Result<Ok, std::string> sync_dir(int root, const std::string& path) {
  UniqueFd fd(::openat(root, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) return fail(path + ": " + os_error_text(errno));
  return Ok{};
}

}  // namespace

Result<Ok, std::string> unpack_archive(std::string_view bytes, int dir_fd, const UnpackLimits& limits) {
  ArchivePtr a(archive_read_new(), &archive_read_free);
  if (!a) return fail(std::string("the archive reader could not start"));
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
    return fail("the archive can't be read: " + archive_error(a.get()));

  std::vector<std::string> dirs;  // every directory made, flushed at the end
  std::vector<std::pair<std::string, mode_t>> modes;
  std::uint64_t entries = 0;
  std::uint64_t total_bytes = 0;
  archive_entry* entry;
  for (;;) {
    const int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) {
      // The reader also ends quietly where the data runs out between two
      // entries: only the two zero blocks of the end marker, read past
      // where the next header would have begun, show the archive is whole.
      const la_int64_t marker_start = archive_read_header_position(a.get());
      // Both counts are positions in the unpacked tar stream. If the marker would begin at byte
      // 10240, the reader must have consumed at least 11264.
      if (marker_start < 0 || archive_filter_bytes(a.get(), 0) - marker_start < 2 * kTarBlock)
        return fail(std::string("the archive is cut short: it has no end-of-archive marker"));
      break;
    }
    if (rc != ARCHIVE_OK) return fail("the archive can't be read: " + archive_error(a.get()));
    if (++entries > limits.max_entries)
      return fail("the archive holds more than " + std::to_string(limits.max_entries) + " entries");
    const char* raw_name = archive_entry_pathname(entry);
    const std::string shown = raw_name ? raw_name : "(no name)";
    auto parts = safe_parts(raw_name);
    if (!parts) return fail("the archive holds an unsafe name: " + shown);
    const mode_t type = archive_entry_filetype(entry);
    // A hard link can carry the type of a plain file, so it is tested apart from the type.
    if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR))
      return fail("the archive holds an entry that is not a plain file or folder: " + shown);
    if (parts->empty()) {
      if (type != AE_IFDIR) return fail("the archive holds an unsafe name: " + shown);
      continue;
    }
    if (parts->size() > limits.max_depth)
      return fail("the archive nests deeper than " + std::to_string(limits.max_depth) + " levels: " + shown);
    const la_int64_t declared = type == AE_IFREG ? archive_entry_size(entry) : 0;
    // The subtraction can't wrap, as `total_bytes` never passes the limit, while adding a huge
    // declared size could. With a limit of 100 and 90 counted, 10 passes and 11 fails.
    if (declared < 0 || static_cast<std::uint64_t>(declared) > limits.max_total_bytes - total_bytes)
      return fail("the archive unpacks to more than " + std::to_string(limits.max_total_bytes) + " bytes");
    total_bytes += static_cast<std::uint64_t>(declared);
    // A folder entry `a/b` opens 2 parts; a file entry `a/b` opens 1, leaving `b` for `write_file`
    // to create.
    const std::size_t parents = type == AE_IFDIR ? parts->size() : parts->size() - 1;
    VELMAR_TRY(auto dir, open_dirs(dir_fd, *parts, parents, dirs));
    if (type == AE_IFDIR) {
      std::string path;
      for (const auto& p : *parts) path += (path.empty() ? "" : "/") + p;
      // A folder entry given twice ends with the later mode. Folders made just as parents of files
      // are not listed and stay as mkdirat made them.
      modes.emplace_back(path, archive_entry_perm(entry));
      continue;
    }
    VELMAR_TRY_VOID(write_file(a.get(), dir.get(), parts->back(), shown, archive_entry_perm(entry),
                                       static_cast<std::uint64_t>(declared)));
  }
  // Folders stay writable by their owner so that the next update can replace them.
  for (const auto& [path, mode] : modes) {
    // Both 0555 and 0777 become 0755.
    if (::fchmodat(dir_fd, path.c_str(), (mode & 0755) | 0700, 0) != 0) return fail(path + ": " + os_error_text(errno));
  }
  // Newest first, so a folder is flushed after the folders made inside it. `dir_fd` itself is not
  // in the list and follows last.
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) VELMAR_TRY_VOID(sync_dir(dir_fd, *it));
  if (::fsync(dir_fd) != 0) return fail("the staged installation can't be flushed: " + os_error_text(errno));
  return Ok{};
}

}  // namespace velmar::update
