#include "coding_review/apply.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>

#include "coding_review/file_bytes.hpp"
#include "coding_review/guarded_write.hpp"
#include "coding_review/safe_path.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"

namespace velmar::coding_review {
namespace {

constexpr const char* kReviewChanged = "The coding review changed; review the files again before Apply";
constexpr const char* kUnreviewed = "Apply only reviewed changed paths";
constexpr const char* kReplaced = "The selected project was replaced; select it again";
constexpr const char* kChangedDuringApply = "The selected project directory changed during Apply";

// Whether the open project folder is still the one at its path and the one
// chosen. The path is read without following a link.
Result<bool, NativeError> same_project(const ApplyFolders& f) {
  struct stat named{};
  if (::lstat(f.real_project_path.c_str(), &named) != 0)
    return fail(NativeError::io_errno("Inspect coding project", f.real_project_path, errno));
  if (!S_ISDIR(named.st_mode)) return fail(NativeError::invalid("Select a real project directory"));
  struct stat held{};
  if (::fstat(f.real_project, &held) != 0)
    return fail(NativeError::io_errno("Inspect coding project", f.real_project_path, errno));
  return EntryIdentity::of(named) == f.project_identity && EntryIdentity::of(held) == f.project_identity;
}

std::optional<std::string> recorded(const BaselineMap& baseline, const std::string& path) {
  const auto it = baseline.find(path);
  return it == baseline.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// The project file's bytes before anything is written, none when it is not
// there. Missing folders count as no file only for a path the baseline
// lacks (an added file, whose folders may not exist yet).
Result<std::optional<FileBytes>, NativeError> prior_content(const ApplyFolders& f, const std::string& path,
                                                            bool in_baseline) {
  auto found = [&]() -> Result<std::optional<FileBytes>, NativeError> {
    VELMAR_TRY(ResolvedPath dest, safe_path(f.real_project, f.real_project_path, path, false));
    struct stat st{};
    if (::fstatat(dest.parent.get(), dest.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return std::optional<FileBytes>();
      return fail(NativeError::io_errno("Inspect original coding file", dest.shown, errno));
    }
    VELMAR_TRY(FileBytes file, file_at(dest.parent.get(), dest.name, dest.shown));
    return std::optional<FileBytes>(std::move(file));
  }();
  if (!found && found.error().code == NativeError::Code::IoError && !in_baseline) return std::optional<FileBytes>();
  return found;
}

struct Pending {
  const std::string* path;
  const std::string* bytes;  // from the working copy; null for a deletion
  std::optional<std::string> expected;  // the baseline revision
  std::optional<FileBytes> prior;  // with its mode, for a file rollback recreates
};

// Puts back what apply replaced, newest first. Only a file still holding
// what apply wrote is touched; its own failures are ignored but for one
// that keeps it from reaching a path at all. A deleted file comes back with
// the permission bits it had, not a new file's. The folders apply made go
// too, while they are empty, so the project is left as it was found.
Result<Ok, NativeError> roll_back(const ApplyFolders& f, const std::vector<Pending>& written,
                                  const std::vector<std::string>& made) {
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    VELMAR_TRY(ResolvedPath dest, safe_path(f.real_project, f.real_project_path, *it->path, true));
    std::optional<std::string> wrote;
    if (it->bytes) wrote = revision_for_bytes(*it->bytes);
    if (it->prior) (void)write_bytes(dest, it->prior->bytes, wrote, it->prior->mode & 07777);
    else if (wrote) (void)remove_expected(dest, *wrote, "Roll back coding edit");
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    auto folder = safe_path(f.real_project, f.real_project_path, *it, false);
    if (!folder) continue;
    (void)fs_step("Roll back coding edit", [&] {
      return sys_errno([&] { return ::unlinkat(folder->parent.get(), folder->name.c_str(), AT_REMOVEDIR); });
    });
  }
  return Ok{};
}

Result<Ok, NativeError> write_one(const ApplyFolders& f, const Pending& p, std::vector<std::string>& made) {
  VELMAR_TRY(bool same, same_project(f));
  if (!same) return fail(NativeError::invalid(kChangedDuringApply));
  VELMAR_TRY(ResolvedPath dest, safe_path(f.real_project, f.real_project_path, *p.path, true, &made));
  if (p.bytes) return write_bytes(dest, *p.bytes, p.expected);
  // A deletion always has a baseline revision.
  return remove_expected(dest, *p.expected, "Apply reviewed deletion");
}

Result<Ok, NativeError> move_baseline(const ApplyFolders& f, BaselineMap& baseline, const Pending& p) {
  const ReviewFolders& w = f.workspace;
  VELMAR_TRY(ResolvedPath at, safe_path(w.baseline, w.shown_baseline, *p.path, true));
  VELMAR_TRY(std::optional<std::string> current, revision_at(at, "Update coding baseline"));
  if (p.bytes) {
    VELMAR_TRY_VOID(write_bytes(at, *p.bytes, current));
    baseline[*p.path] = revision_for_bytes(*p.bytes);
  } else {
    if (current) VELMAR_TRY_VOID(remove_expected(at, *current, "Update coding baseline"));
    baseline.erase(*p.path);
  }
  return Ok{};
}

}  // namespace

Json to_json(const ApplyReceipt& receipt) {
  Json applied = Json::array();
  for (const std::string& path : receipt.applied) applied.push_back(path);
  Json out = Json::object();
  out["applied"] = std::move(applied);
  return out;
}

Result<ApplyReceipt, NativeError> apply(const ApplyFolders& f, BaselineMap& baseline, std::string_view revision,
                                        const std::vector<std::string>& paths, const PersistBaseline& persist) {
  VELMAR_TRY(bool same, same_project(f));
  if (!same) return fail(NativeError::invalid(kReplaced));
  // The review's hashes are the precondition: what the user saw must be
  // exactly what is there now.
  VELMAR_TRY(ReviewedCopy fresh, review(f.workspace, baseline));
  if (revision != fresh.review.revision || paths.empty() || paths.size() > kMaxApplyPaths)
    return fail(NativeError::invalid(kReviewChanged));

  // Validation: nothing is written until every file is known to hold its
  // baseline content.
  std::set<std::string_view> reviewed;
  for (const Change& c : fresh.review.changes) reviewed.insert(c.path);
  std::set<std::string_view> seen;
  std::vector<Pending> pending;
  pending.reserve(paths.size());
  for (const std::string& path : paths) {
    if (!reviewed.contains(path) || !seen.insert(path).second) return fail(NativeError::invalid(kUnreviewed));
    std::optional<std::string> expected = recorded(baseline, path);
    VELMAR_TRY(std::optional<FileBytes> prior, prior_content(f, path, expected.has_value()));
    std::optional<std::string> now;
    if (prior) now = revision_for_bytes(prior->bytes);
    if (now != expected)
      return fail(NativeError::revision_conflict(display_path(f.real_project_path / path), std::move(now)));
    const auto copied = fresh.files.find(path);
    pending.push_back({&path, copied == fresh.files.end() ? nullptr : &copied->second, std::move(expected),
                       std::move(prior)});
  }

  std::vector<Pending> written;
  std::vector<std::string> made;
  for (Pending& p : pending) {
    if (auto r = write_one(f, p, made); !r) {
      VELMAR_TRY_VOID(roll_back(f, written, made));
      return fail(std::move(r).error());
    }
    written.push_back(std::move(p));
  }

  for (const Pending& p : written) VELMAR_TRY_VOID(move_baseline(f, baseline, p));
  VELMAR_TRY_VOID(persist());
  ApplyReceipt receipt;
  for (const Pending& p : written) receipt.applied.push_back(*p.path);
  return receipt;
}

}  // namespace velmar::coding_review
