#pragma once
// The review of a coding workspace: its working copy compared with the
// baseline recorded when the project was copied or last applied, every
// changed file with a bounded text of each side, and a revision that
// fingerprints exactly this set of changes.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "coding_review/working_copy.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

// Relative path to the revision of the file as last copied or applied.
using BaselineMap = std::map<std::string, std::string>;

enum class ChangeKind { Added, Modified, Deleted };
const char* kind_name(ChangeKind kind);

struct Change {
  std::string path;
  ChangeKind kind = ChangeKind::Modified;
  bool binary = false;                // a side that is not UTF-8
  std::optional<std::string> before;  // from the baseline copy
  std::optional<std::string> after;   // from the working copy
  bool truncated = false;
};

struct Review {
  std::string revision;
  std::vector<Change> changes;  // by path, in byte order
};

// The review with the working copy's files as they were read: applying
// writes exactly these bytes, so that what was reviewed is what lands.
struct ReviewedCopy {
  Review review;
  FileMap files;
};

// The workspace folders `project` (the working copy) and `baseline` (its
// untouched copy) as open folders; `shown_*` name them in messages. The
// caller holds the workspace's lock. Nothing is written.
struct ReviewFolders {
  int project = -1;
  std::filesystem::path shown_project;
  int baseline = -1;
  std::filesystem::path shown_baseline;
};

Result<ReviewedCopy, NativeError> review(const ReviewFolders& folders, const BaselineMap& baseline);

// {"revision":…,"changes":[{"path","kind","binary","before","after","truncated"}…]}
Json to_json(const Review& review);

}  // namespace velmar::coding_review
