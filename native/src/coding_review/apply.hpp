#pragma once
// Applying reviewed changes: the chosen files of a fresh review written into
// the user's real project, only while nothing has moved since the review
// the user saw (same project folder, same review revision, every project
// file still holding its baseline content, every write replacing only what
// it expects). A failed write rolls back the writes already made; after the
// writes the workspace's baseline moves forward to the applied content.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "coding_review/review.hpp"
#include "fs/entry_at.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::coding_review {

inline constexpr std::size_t kMaxApplyPaths = 100;

struct ApplyFolders {
  // The user's project folder, open, with its canonical path (checked by
  // name against the descriptor before every write, so a folder swapped
  // meanwhile is noticed) and the identity it had when it was chosen.
  int real_project = -1;
  std::filesystem::path real_project_path;
  EntryIdentity project_identity;
  // The workspace's working copy and baseline copy.
  ReviewFolders workspace;
};

struct ApplyReceipt {
  std::vector<std::string> applied;  // in the order of the request
};
// {"applied":[…]}
Json to_json(const ApplyReceipt& receipt);

// Saves the workspace's reference with the baseline moved forward.
using PersistBaseline = std::function<Result<Ok, NativeError>()>;

// `baseline` is the workspace's in-memory baseline map, updated for every
// path applied. The caller holds the workspace's lock and has checked that
// no run, check or preview holds the workspace.
Result<ApplyReceipt, NativeError> apply(const ApplyFolders& folders, BaselineMap& baseline, std::string_view revision,
                                        const std::vector<std::string>& paths, const PersistBaseline& persist);

}  // namespace velmar::coding_review
