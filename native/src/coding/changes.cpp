#include "coding/changes.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "coding/reference_file.hpp"
#include "coding_review/apply.hpp"
#include "coding_review/file_bytes.hpp"
#include "coding_review/review.hpp"
#include "coding_review/safe_path.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::coding {

namespace fs = std::filesystem;
using coding_review::open_directory_at;

namespace {

constexpr const char* kApplyBusy = "Stop coding and preview before applying changes";
constexpr const char* kReplaced = "The selected project was replaced; select it again";

// The workspace's two copies, opened beneath its folder.
struct Copies {
  UniqueFd folder, project, baseline;
  fs::path project_path, baseline_path;
  coding_review::ReviewFolders review_folders() const {
    return {project.get(), project_path, baseline.get(), baseline_path};
  }
};

Result<UniqueFd, NativeError> open_folder(int dir, const char* name, const fs::path& shown) {
  UniqueFd folder = open_directory_at(dir, name);
  if (!folder) return fail(NativeError::io_errno("Inspect coding directory", shown, errno));
  return folder;
}

Result<Copies, NativeError> open_copies(const Workspace& ws) {
  Copies c;
  c.project_path = ws.path / "project";
  c.baseline_path = ws.path / "baseline";
  VELMAR_TRY(c.folder, open_folder(AT_FDCWD, ws.path.c_str(), ws.path));
  VELMAR_TRY(c.project, open_folder(c.folder.get(), "project", c.project_path));
  VELMAR_TRY(c.baseline, open_folder(c.folder.get(), "baseline", c.baseline_path));
  return c;
}

// The user's project folder, held open, and only while it is the folder
// chosen: the held descriptor itself must carry the recorded identity, so
// a folder swapped in between the look and the open is refused too.
struct SelectedProject {
  UniqueFd folder;
  EntryIdentity identity;
};

Result<SelectedProject, NativeError> open_selected_project(const Reference& reference) {
  const fs::path& path = reference.project_path;
  VELMAR_TRY(std::string named, directory_identity(path));
  if (named != reference.project_identity) return fail(NativeError::invalid(kReplaced));
  VELMAR_TRY(UniqueFd folder, open_folder(AT_FDCWD, path.c_str(), path));
  struct stat held{};
  if (::fstat(folder.get(), &held) != 0) return fail(NativeError::io_errno("Inspect coding project", path, errno));
  if (identity_text(held) != reference.project_identity) return fail(NativeError::invalid(kReplaced));
  return SelectedProject{std::move(folder), EntryIdentity::of(held)};
}

}  // namespace

Result<Json, NativeError> review_changes(const Workspace& workspace) {
  VELMAR_TRY(Copies copies, open_copies(workspace));
  VELMAR_TRY(coding_review::ReviewedCopy reviewed,
             coding_review::review(copies.review_folders(), workspace.reference.baseline));
  return coding_review::to_json(reviewed.review);
}

Result<Json, NativeError> apply_changes(CodingState& state, Workspace& workspace, const std::string& revision,
                                        const std::vector<std::string>& paths) {
  if (workspace.busy()) return fail(NativeError::busy(kApplyBusy));
  VELMAR_TRY(SelectedProject project, open_selected_project(workspace.reference));
  VELMAR_TRY(Copies copies, open_copies(workspace));
  const coding_review::ApplyFolders folders{project.folder.get(), workspace.reference.project_path, project.identity,
                                            copies.review_folders()};
  VELMAR_TRY(coding_review::ApplyReceipt receipt,
             coding_review::apply(folders, workspace.reference.baseline, revision, paths,
                                  [&] { return persist(state, workspace); }));
  return coding_review::to_json(receipt);
}

Result<Json, NativeError> read_file(const Workspace& workspace, const std::string& path) {
  VELMAR_TRY(Copies copies, open_copies(workspace));
  VELMAR_TRY(coding_review::ResolvedPath at, coding_review::safe_path(copies.project.get(), copies.project_path, path, false));
  VELMAR_TRY(std::string bytes, coding_review::bytes_at(at.parent.get(), at.name, at.shown));
  if (!is_valid_utf8(bytes)) return fail(NativeError::invalid("This coding file is binary"));
  return Json{{"path", path}, {"text", std::move(bytes)}};
}

}  // namespace velmar::coding
