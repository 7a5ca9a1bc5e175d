#pragma once
// Finishing or undoing a Group or Project deletion from its journal and what
// is on disk. The caller holds the root lock, has decided from the app
// state's revision which applies, and retires the private folder after.
#include <filesystem>

#include "project_layout/kept_folder.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// Where a deletion keeps the folder it moved out of the layout.
inline constexpr const char* kDeletedDirectoryName = "deleted-project-directory";

// The folder has left the layout; removes the quarantined folder. One that
// received the user's files meanwhile goes back to its public place as an
// ordinary folder instead, and is answered. A folder someone else made at
// that place since is left as it is.
Result<KeptFolder, NativeError> finalize_committed_lifecycle_delete(const std::filesystem::path& root,
                                                            const std::filesystem::path& transaction_folder,
                                                            const LifecycleTransactionJournal& journal);

// Puts the folder back where it stood and the parents' modification times
// back, then proves the layout is exactly as the journal found it; a folder
// that received the user's files meanwhile goes back with them, its own
// token being the only one left unproved. Can run again after a partial run.
Result<Ok, NativeError> rollback_uncommitted_lifecycle_delete(const std::filesystem::path& root,
                                                              const std::filesystem::path& app_state_path,
                                                              const std::filesystem::path& transaction_folder,
                                                              const LifecycleTransactionJournal& journal);

}  // namespace velmar::project_layout
