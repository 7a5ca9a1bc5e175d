#include "layout_relocation/recovery_manifest.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "fs/extended_attributes.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"
#include "layout_relocation/parent_rollback.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"

namespace velmar::layout_relocation {

namespace fs = std::filesystem;
using namespace project_layout;

namespace {

struct ManifestWalk {
  fs::path base;
  dev_t device = 0;
  std::vector<RecoveryManifestEntry> entries;

  Result<Ok, NativeError> visit(const fs::path& path, const std::string& relative) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0)
      return fail(NativeError::io_errno(relative.empty() ? "Inspect recovery source" : "Inspect recovery entry", path,
                                        errno));
    if (relative.empty()) {
      if (!S_ISDIR(st.st_mode)) return fail(migration_invalid("the recovery source must be one real directory"));
      device = st.st_dev;
    }
    if (entries.size() >= kRecoveryManifestLimit)
      return fail(migration_invalid("Project-layout recovery snapshots are limited to " +
                                    std::to_string(kRecoveryManifestLimit) + " entries"));
    const std::string shown = display_path(path);
    if (S_ISLNK(st.st_mode))
      return fail(migration_invalid("symbolic links are not allowed in the Velmar library (" + shown + ")"));
    if (st.st_dev != device)
      return fail(migration_invalid("mounted or linked filesystems are not allowed inside the Velmar library (" + shown + ")"));
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
      return fail(migration_invalid("only regular files and directories can be recovered safely (" + shown + ")"));
    if (S_ISREG(st.st_mode) && st.st_nlink != 1)
      return fail(migration_invalid("hard-linked files are not allowed in the Velmar library (" + shown + ")"));
    RecoveryManifestEntry e;
    e.relative_path = relative;
    e.directory = S_ISDIR(st.st_mode);
    e.mode = st.st_mode & 07777;
    e.uid = st.st_uid;
    e.gid = st.st_gid;
    e.modified_seconds = st.st_mtim.tv_sec;
    e.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    VELMAR_TRY(e.attributes_revision, extended_attributes_revision(path));
    if (!e.directory) {
      e.size = static_cast<std::uint64_t>(st.st_size);
      VELMAR_TRY(e.revision, revision_for_file(path));
    }
    entries.push_back(std::move(e));
    if (!S_ISDIR(st.st_mode)) return Ok{};
    VELMAR_TRY(auto names, list_layout_folder(path, "Inspect recovery entry"));
    for (const auto& name : names)
      VELMAR_TRY_VOID(visit(path / name, relative.empty() ? name : relative + "/" + name));
    return Ok{};
  }
};

fs::path entry_path(const fs::path& folder, const RecoveryManifestEntry& e) {
  return e.relative_path.empty() ? folder : folder / e.relative_path;
}

}  // namespace

Result<std::vector<RecoveryManifestEntry>, NativeError> capture_recovery_manifest(const fs::path& folder) {
  ManifestWalk walk{folder};
  VELMAR_TRY_VOID(walk.visit(folder, ""));
  std::sort(walk.entries.begin(), walk.entries.end(),
            [](const auto& a, const auto& b) { return a.relative_path < b.relative_path; });
  return std::move(walk.entries);
}

Result<Ok, NativeError> verify_exact_rollback(const fs::path& folder, const std::vector<RecoveryManifestEntry>& expected) {
  constexpr const char* kRestore = "Restore recovery manifest metadata";
  // Files first, then folders deepest first: setting a time never changes
  // the folder holding the entry.
  std::vector<const RecoveryManifestEntry*> order;
  for (const auto& e : expected) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    if (a->directory != b->directory) return !a->directory;
    return std::count(a->relative_path.begin(), a->relative_path.end(), '/') >
           std::count(b->relative_path.begin(), b->relative_path.end(), '/');
  });
  for (const auto* e : order) {
    const fs::path path = entry_path(folder, *e);
    if (e->directory) {
      VELMAR_TRY_VOID(set_folder_modified_time(path, e->modified_seconds, e->modified_nanoseconds, kRestore));
      continue;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(e->modified_seconds), static_cast<long>(e->modified_nanoseconds)}};
    if (int err = fs_step(kRestore, [&] {
          return sys_errno([&] { return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW); });
        }))
      return fail(NativeError::io_errno(kRestore, path, err));
  }
  VELMAR_TRY(auto actual, capture_recovery_manifest(folder));
  if (actual != expected)
    return fail(migration_invalid("the rollback did not reproduce the exact pre-migration library manifest apart from "
                                  "its separately bound kernel-managed root provenance"));
  for (const auto& e : expected)
    if (e.directory) VELMAR_TRY_VOID(sync_layout_folder(entry_path(folder, e)));
  return Ok{};
}

}  // namespace velmar::layout_relocation
