/*
 * Measures a folder tree by walking it through directory descriptors instead of reopening paths by
 * name. backup_folder_usage pins the root and decides by its type; walk then recurses through
 * subfolders and passes regular files to count_file. A single BackupFolderUsage is shared by the
 * whole recursion, so the file limit applies to the tree and not to each folder.
 */
#include "backup/folder_usage.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "fs/folder_names.hpp"
#include "support/utf8.hpp"

namespace velmar::backup {

namespace fs = std::filesystem;

namespace {

NativeError measure_error(const fs::path& path, int err) { return NativeError::io_errno("Measure backup folder", path, err); }

Result<Ok, NativeError> count_file(BackupFolderUsage& usage, const struct stat& st, std::string_view name, int depth) {
  // Checked before counting: exactly kMaxMeasuredFiles files succeed, and one more fails the
  // measurement instead of returning a partial total.
  if (usage.file_count >= kMaxMeasuredFiles)
    return fail(NativeError::limit_reached("backup folders are measured up to " + std::to_string(kMaxMeasuredFiles) +
                                           " files"));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  usage.total_bytes = usage.total_bytes > UINT64_MAX - size ? UINT64_MAX : usage.total_bytes + size;
  // Depth 1 is an entry directly in the root folder. A root that is itself a file is counted at
  // depth 0, so it adds to the size and file count but never to the backups.
  if (depth == 1 && is_backup_archive_name(lossy_utf8(name))) ++usage.backup_count;
  ++usage.file_count;
  return Ok{};
}

// `shown` only builds paths for error messages; the lookups go through `dir`. One descriptor stays
// open for each level of nesting until its subtree is done.
Result<Ok, NativeError> walk(int dir, const fs::path& shown, int depth, BackupFolderUsage& usage) {
  auto names = folder_names_at(dir);
  if (!names) return fail(measure_error(shown, names.error()));
  for (const std::string& name : *names) {
    const fs::path path = shown / name;
    struct stat st{};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(measure_error(path, errno));
    if (S_ISREG(st.st_mode)) {
      VELMAR_TRY_VOID(count_file(usage, st, name, depth));
    } else if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW repeats the link check at opening, so a folder replaced by a link after fstatat
      // gives an error and is not entered.
      const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return fail(measure_error(path, errno));
      UniqueFd sub(fd);
      VELMAR_TRY_VOID(walk(sub.get(), path, depth + 1, usage));
    }
  }
  return Ok{};
}

}  // namespace

bool is_backup_archive_name(std::string_view name) {
  return name.starts_with("Velmar Backup ") && name.ends_with(".zip");
}

Json to_json(const BackupFolderUsage& usage) {
  Json out = Json::object();
  out["totalBytes"] = usage.total_bytes;
  out["fileCount"] = usage.file_count;
  out["backupCount"] = usage.backup_count;
  return out;
}

Result<BackupFolderUsage, NativeError> backup_folder_usage(const GrantedPath& root) {
  BackupFolderUsage usage;
  // The entry itself is pinned first and everything after works on that
  // descriptor: a folder swapped for a link after a look by name would
  // otherwise be measured as nothing, or followed outside.
  auto entry = open_entry_at(root.at(), O_PATH);
  if (!entry) return fail(measure_error(root.path, entry.error()));
  struct stat st{};
  if (::fstat(entry->get(), &st) != 0) return fail(measure_error(root.path, errno));
  // O_PATH can pin a link itself, so a link as root is turned into an error here.
  if (S_ISLNK(st.st_mode)) return fail(measure_error(root.path, ELOOP));
  if (S_ISREG(st.st_mode)) {
    VELMAR_TRY_VOID(count_file(usage, st, root.name, 0));
    return usage;
  }
  // A root of another kind, such as a FIFO or a device, gives all zeros and no error.
  if (!S_ISDIR(st.st_mode)) return usage;
  // An O_PATH descriptor cannot list entries. Opening "." through it gives a readable descriptor
  // of the same pinned folder, even if its name now leads elsewhere.
  UniqueFd folder(::openat(entry->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(measure_error(root.path, errno));
  VELMAR_TRY_VOID(walk(folder.get(), root.path, 1, usage));
  return usage;
}

}  // namespace velmar::backup
