#pragma once
// The recovery pass over one root's interrupted Group and Project creations
// and deletions: a journalled one is finished when appstate.json holds its
// new text and rolled back when it still holds the old one; an unstarted
// one holding nothing but a creation's staging is removed.
#include <filesystem>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// The caller holds the root lock and the appstate.json lock. The first
// leftover that cannot be resolved ends the pass with its error.
Result<Ok, NativeError> recover_pending_lifecycle_transactions_unlocked(const std::filesystem::path& root,
                                                                        const std::filesystem::path& app_state_path);

}  // namespace velmar::project_layout
