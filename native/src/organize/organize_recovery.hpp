#pragma once
// Recovery of organize migrations cut short by a crash: each pending
// transaction beside the root ends in exactly the committed library (when
// appstate.json holds the new state) or the library as it was, restored by
// one atomic exchange with its verified recovery copy. Never replays a
// migration forward; never deletes a library.
#include <filesystem>
#include <functional>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::organize {

// The caller holds the root lock and the app-state lock.
Result<Ok, NativeError> recover_pending_organize_transactions_unlocked(const std::filesystem::path& root,
                                                                       const std::filesystem::path& app_state_path);

// Exchanges the two directory entries in one step (renameat2 with
// RENAME_EXCHANGE): neither name is ever missing.
Result<Ok, NativeError> swap_organize_recovery_directories(const std::filesystem::path& root,
                                                           const std::filesystem::path& recovery_library);

// Told after an exchange put another directory at `root`: anything that
// watches the library by its inode (file watchers) must start again there.
using LibraryRestoredListener = std::function<void(const std::filesystem::path& root)>;
void set_library_restored_listener(LibraryRestoredListener listener);

}  // namespace velmar::organize
