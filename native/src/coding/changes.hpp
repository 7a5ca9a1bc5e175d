#pragma once
// What the page does with an agent's changes in a workspace: reviews them,
// applies chosen ones to the user's project, and reads one file of the
// working copy. Each works on a workspace whose lock the caller holds; the
// copies and the project are opened beneath their folders, never through
// a link.
#include <string>
#include <vector>

#include "coding/coding_state.hpp"
#include "support/json.hpp"

namespace velmar::coding {

// The Review: {"revision","changes"}.
Result<Json, NativeError> review_changes(const Workspace& workspace);

// The ApplyReceipt: {"applied"}. Refused while a run, check or preview holds
// the workspace; on success the baseline moves forward and the reference
// file is written again.
Result<Json, NativeError> apply_changes(CodingState& state, Workspace& workspace, const std::string& revision,
                                        const std::vector<std::string>& paths);

// The CodingFileText: {"path" as asked, "text"}; binary files are refused.
Result<Json, NativeError> read_file(const Workspace& workspace, const std::string& path);

}  // namespace velmar::coding
