#include "project_layout/kept_folder.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "fs/atomic_write.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {

bool is_managed_entry(const std::string& name, LayoutMarkerKind kind) {
  return name == marker_file_name(kind) || (kind == LayoutMarkerKind::Project && name == ".velmar-pages.json");
}

}  // namespace

Result<bool, NativeError> holds_user_entries(const fs::path& folder, LayoutMarkerKind kind) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return fail(NativeError::io("Inspect managed layout contents", folder, ec));
  for (; it != fs::directory_iterator(); it.increment(ec))
    if (!is_managed_entry(it->path().filename().native(), kind)) return true;
  if (ec) return fail(NativeError::io("Inspect managed layout entry", folder, ec));
  return false;
}

Result<fs::path, NativeError> keep_as_ordinary_folder(const fs::path& folder, const fs::path& public_path,
                                                      LayoutMarkerKind kind, std::string_view id) {
  fs::path kept = folder;
  if (!paths_equal(folder.native(), public_path.native())) {
    VELMAR_TRY_VOID(rename_noreplace(folder, public_path));
    sync_directory_after_commit(public_path.parent_path(), "Keep layout folder with user files");
    sync_directory_after_commit(folder.parent_path(), "Keep layout folder with user files");
    kept = public_path;
  }
  const fs::path marker = kept / marker_file_name(kind);
  struct stat st{};
  if (::lstat(marker.c_str(), &st) != 0) {
    if (errno == ENOENT) return kept;  // an earlier run removed it
    return fail(NativeError::io_errno("Inspect managed marker", marker, errno));
  }
  // Only the transaction's own marker goes; anything else stops the keep.
  VELMAR_TRY_VOID(verify_marker_identity(kept, kind, id));
  constexpr const char* kRemove = "Remove marker of kept layout folder";
  if (int err = fs_step(kRemove, [&] { return sys_errno([&] { return ::unlink(marker.c_str()); }); }))
    return fail(NativeError::io_errno(kRemove, marker, err));
  sync_directory_after_commit(kept, kRemove);
  return kept;
}

}  // namespace velmar::project_layout
