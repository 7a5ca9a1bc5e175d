/*
 * Turns a managed folder that holds a user's files into an ordinary one by taking away its layout
 * marker and leaving the files in place. When kind and id are known, the folder first moves to its
 * public path and then loses exactly that marker. A stage without a journal goes the other way
 * round: markers of both kinds are removed first, then it moves beside the root under a free name.
 * Both moves refuse to replace an existing entry.
 */
#include "project_layout/kept_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "fs/atomic_write.hpp"
#include "fs/fs_step.hpp"
#include "fs/path_syntax.hpp"
#include "project_layout/entry_identity.hpp"
#include "project_layout/layout_errors.hpp"
#include "project_layout/no_link_path.hpp"
#include "support/unique_fd.hpp"

namespace velmar::project_layout {

namespace fs = std::filesystem;

namespace {

// A Project also owns its pages file, so a Project folder with just those two entries holds
// nothing of the user's. The same pages file in a Group folder counts as a user entry.
bool is_managed_entry(const std::string& name, LayoutMarkerKind kind) {
  return name == marker_file_name(kind) || (kind == LayoutMarkerKind::Project && name == ".velmar-pages.json");
}

}  // namespace

Result<bool, NativeError> holds_user_entries(const fs::path& folder, LayoutMarkerKind kind) {
  VELMAR_TRY(auto names, list_layout_folder(folder, "Inspect managed layout contents"));
  return std::any_of(names.begin(), names.end(), [&](const auto& name) { return !is_managed_entry(name, kind); });
}

Result<bool, NativeError> kept_without_marker(const fs::path& folder, LayoutMarkerKind kind) {
  const fs::path marker = folder / marker_file_name(kind);
  struct stat st{};
  // A marker still in place answers false without listing the folder, whatever else it holds. True
  // therefore means both that the marker is gone and that user entries remain; an empty folder
  // gives false.
  if (::lstat(marker.c_str(), &st) == 0) return false;
  if (errno != ENOENT) return fail(NativeError::io_errno("Inspect managed marker", marker, errno));
  return holds_user_entries(folder, kind);
}

Result<fs::path, NativeError> keep_as_ordinary_folder(const fs::path& folder, const fs::path& public_path,
                                                      LayoutMarkerKind kind, std::string_view id) {
  fs::path kept = folder;
  // A folder already at its public path skips the move, and only the marker is left to deal with.
  if (!paths_equal(folder.native(), public_path.native())) {
    // The move comes before the marker's removal, so if the public path is taken the call fails
    // with the folder still marked and where it was.
    VELMAR_TRY_VOID(layout_rename_noreplace(folder, public_path));
    // The rename changed two parent folders, the one that gained the entry and the one that lost
    // it, so both are synced.
    sync_layout_folder_after_commit(public_path.parent_path(), "Keep layout folder with user files");
    sync_layout_folder_after_commit(folder.parent_path(), "Keep layout folder with user files");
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
  VELMAR_TRY_VOID(layout_unlink(marker, 0, kRemove));
  sync_layout_folder_after_commit(kept, kRemove);
  return kept;
}

namespace {

// Without its journal nothing says which kind the creation made, so a
// marker of either kind is the creation's own.
Result<Ok, NativeError> remove_stage_markers(int stage, const fs::path& shown) {
  constexpr const char* kRemove = "Remove marker of kept layout folder";
  for (LayoutMarkerKind kind : {LayoutMarkerKind::Project, LayoutMarkerKind::Group}) {
    const std::string name = marker_file_name(kind);
    struct stat st{};
    // The lookup goes through the open stage descriptor, so it stays on that folder even if its
    // path changes meanwhile. A link under a marker's name is seen as a link and is kept by the
    // regular-file test below.
    if (::fstatat(stage, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return fail(NativeError::io_errno("Inspect managed marker", shown / name, errno));
    }
    if (!S_ISREG(st.st_mode)) continue;  // not ours: it stays with the user's files
    if (int err = fs_step(kRemove, [&] { return sys_errno([&] { return ::unlinkat(stage, name.c_str(), 0); }); }))
      return fail(NativeError::io_errno(kRemove, shown / name, err));
  }
  sync_directory_fd_after_commit(stage, shown, kRemove);
  return Ok{};
}

// Bounds the search for a free name, so a crowded parent folder ends in an error and not an
// endless loop.
constexpr int kKeptNameAttempts = 100;

}  // namespace

Result<fs::path, NativeError> keep_unstarted_stage(int transaction_dir, const fs::path& transaction_folder,
                                                   const std::string& stage, int root_parent, const fs::path& root) {
  const fs::path stage_shown = transaction_folder / stage;
  {
    // O_NOFOLLOW makes a link in the stage's place fail to open. The enclosing block closes the
    // descriptor before the rename.
    UniqueFd stage_fd(::openat(transaction_dir, stage.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!stage_fd) return fail(NativeError::io_errno("Read unjournaled lifecycle stage", stage_shown, errno));
    // Markers go before the move, so the folder never appears beside the root still marked. If a
    // later step fails, a new run finds no markers and goes straight on to the naming.
    VELMAR_TRY_VOID(remove_stage_markers(stage_fd.get(), stage_shown));
  }
  // A visible name beside the root: outside the layout, so the folder can
  // never pass for a Project or Group, and where the user finds it.
  const std::string base = root.filename().native() + " kept files";
  // For a root named `notes` the tries are `notes kept files`, `notes kept files 2` and so on up
  // to `notes kept files 100`.
  for (int n = 1; n <= kKeptNameAttempts; ++n) {
    const std::string name = n == 1 ? base : base + " " + std::to_string(n);
    const fs::path kept = root.parent_path() / name;
    auto moved = rename_noreplace(EntryAt{transaction_dir, stage, stage_shown}, EntryAt{root_parent, name, kept});
    // The rename itself finds out whether the name is taken, so no separate check can go stale.
    // Only that failure moves on to the next number; any other ends the call.
    if (!moved && moved.error().code == NativeError::Code::AlreadyExists) continue;
    VELMAR_TRY_VOID(std::move(moved));
    sync_directory_fd_after_commit(root_parent, root.parent_path(), "Keep layout folder with user files");
    sync_directory_fd_after_commit(transaction_dir, transaction_folder, "Keep layout folder with user files");
    return kept;
  }
  // The stage has not moved at this point, so the error names the transaction folder, where the
  // files still are.
  return fail(transaction_recovery_error(transaction_folder, "no free name was left beside the root for its files"));
}

}  // namespace velmar::project_layout
