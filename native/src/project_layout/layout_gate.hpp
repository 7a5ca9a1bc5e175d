#pragma once
// The gate every layout command passes first: the root is an absolute path
// to a real directory reached without links, inside a `workspace` or `home`
// grant, and its interrupted layout work has been finished or rolled back.
#include <filesystem>
#include <functional>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::project_layout {

using AppStatePathFn = std::function<Result<std::filesystem::path, NativeError>()>;

// The canonical root, after one full recovery pass.
Result<std::filesystem::path, NativeError> authorize_project_layout_root(const StateRegistry& states,
                                                                         std::string_view root_text,
                                                                         const AppStatePathFn& app_state_path);

// Under the root lock.
Result<Ok, NativeError> recover_pending_layout_transactions(const std::filesystem::path& root,
                                                            const std::filesystem::path& app_state_path);
// The caller holds the root lock; takes the app-state lock inside it. In
// order: organize transactions, deferred cleanups, creations and deletions,
// then the journals of moves and adoptions.
Result<Ok, NativeError> recover_pending_layout_transactions_unlocked(const std::filesystem::path& root,
                                                                     const std::filesystem::path& app_state_path);

// The passes that the organize and relocation subsystems bring to the same
// run; each is skipped while unset.
using LayoutRecoveryPass = std::function<Result<Ok, NativeError>(const std::filesystem::path& root,
                                                                 const std::filesystem::path& app_state_path)>;
struct LayoutRecoveryPasses {
  LayoutRecoveryPass organize;         // before the deferred cleanups
  LayoutRecoveryPass layout_journals;  // after the lifecycle pass
};
void set_layout_recovery_passes(LayoutRecoveryPasses passes);
// Each subsystem installs its own pass and leaves the other in place.
void set_organize_recovery_pass(LayoutRecoveryPass pass);
void set_layout_journal_recovery_pass(LayoutRecoveryPass pass);

}  // namespace velmar::project_layout
