/*
 * Compares the working copy with the recorded baseline and builds the list of changed files. The
 * working copy is read whole, revisions decide which paths differ, and baseline bytes are loaded
 * just for paths that differ. Each change adds one line to a text whose own revision then
 * identifies the whole set. The files read at the start are returned with the review, so a caller
 * can write what was compared.
 */
#include "coding_review/review.hpp"

#include <algorithm>

#include "coding_review/baseline_file.hpp"
#include "coding_review/bounded_text.hpp"
#include "coding_review/limits.hpp"
#include "fs/revision.hpp"
#include "support/utf8.hpp"

namespace velmar::coding_review {
namespace {

// One side's text, or none when the bytes are not UTF-8.
struct Side {
  std::optional<std::string> text;
  bool binary = false;
  bool truncated = false;

  static Side of(std::string_view bytes) {
    // A null text therefore has two causes, a missing side or a binary one; `kind` and `binary`
    // together tell them apart.
    if (!is_valid_utf8(bytes)) return {std::nullopt, true, false};
    BoundedText bounded = bounded_text(bytes);
    return {std::move(bounded.text), false, bounded.truncated};
  }
};

}  // namespace

const char* kind_name(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added: return "added";
    case ChangeKind::Deleted: return "deleted";
    case ChangeKind::Modified: break;
  }
  return "modified";
}

Result<ReviewedCopy, NativeError> review(const ReviewFolders& folders, const BaselineMap& baseline) {
  VELMAR_TRY(FileMap files, read_working_copy(folders.project, folders.shown_project));

  // Every recorded path, then every new one, in byte order.
  std::vector<const std::string*> candidates;
  // Holds pointers to the map keys, which stay valid because neither map changes during the loop.
  candidates.reserve(baseline.size() + files.size());
  for (const auto& [path, revision] : baseline) candidates.push_back(&path);
  for (const auto& [path, bytes] : files)
    if (!baseline.contains(path)) candidates.push_back(&path);
  // Two sorted runs joined are not sorted: baseline {a, c} and files {a, b} give a, c, b. The
  // order matters because the revision is computed over the lines in sequence.
  std::sort(candidates.begin(), candidates.end(), [](const std::string* a, const std::string* b) { return *a < *b; });

  Review out;
  std::string lines;
  for (const std::string* path : candidates) {
    const auto copied = files.find(*path);
    const auto recorded = baseline.find(*path);
    const bool in_copy = copied != files.end();
    const bool in_baseline = recorded != baseline.end();
    const std::string now = in_copy ? revision_for_bytes(copied->second) : std::string();
    // Equal revisions count as unchanged, without reading the baseline copy.
    if (in_copy && in_baseline && now == recorded->second) continue;
    // Tested before adding, so exactly kMaxChanges changes pass and one more fails the whole
    // review instead of shortening it.
    if (out.changes.size() >= kMaxChanges) return fail(NativeError::limit_reached(kChangesLimit));

    Change change;
    change.path = *path;
    change.kind = !in_copy ? ChangeKind::Deleted : !in_baseline ? ChangeKind::Added : ChangeKind::Modified;
    if (in_baseline) {
      VELMAR_TRY(std::string old_bytes, baseline_bytes(folders.baseline, folders.shown_baseline, *path));
      Side side = Side::of(old_bytes);
      change.before = std::move(side.text);
      // Either side can set the flags: text replaced by binary data keeps `before`, has no `after`
      // and is marked binary.
      change.binary |= side.binary;
      change.truncated |= side.truncated;
    }
    if (in_copy) {
      Side side = Side::of(copied->second);
      change.after = std::move(side.text);
      change.binary |= side.binary;
      change.truncated |= side.truncated;
    }

    // One line per change, `path:old:new`, with a missing side left blank: an added b gives
    // `b::new`, a deleted c gives `c:old:`. The separator test relies on the change being appended
    // afterwards.
    if (!out.changes.empty()) lines += '\n';
    lines += *path;
    lines += ':';
    if (in_baseline) lines += recorded->second;
    lines += ':';
    lines += now;
    out.changes.push_back(std::move(change));
  }
  out.revision = revision_for_bytes(lines);
  return ReviewedCopy{std::move(out), std::move(files)};
}

Json to_json(const Review& review) {
  Json changes = Json::array();
  for (const Change& c : review.changes) {
    Json j = Json::object();
    j["path"] = c.path;
    j["kind"] = kind_name(c.kind);
    j["binary"] = c.binary;
    // An empty file gives an empty string, while an absent or binary side gives null.
    j["before"] = c.before ? Json(*c.before) : Json(nullptr);
    j["after"] = c.after ? Json(*c.after) : Json(nullptr);
    j["truncated"] = c.truncated;
    changes.push_back(std::move(j));
  }
  Json out = Json::object();
  out["revision"] = review.revision;
  out["changes"] = std::move(changes);
  return out;
}

}  // namespace velmar::coding_review
