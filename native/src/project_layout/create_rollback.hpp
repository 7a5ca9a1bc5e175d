#pragma once
// Deciding or undoing a Group or Project creation from its lifecycle journal
// and the disk. The caller holds the root lock and has already chosen, from
// the revision of appstate.json, whether the creation committed.
#include <filesystem>
#include <optional>
#include <string_view>

#include "project_layout/kept_folder.hpp"
#include "project_layout/layout_marker.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// The folder a creation builds inside its private transaction folder.
inline constexpr const char* kStagedDirectoryName = "created-layout-directory";

// Exactly `expected` (or no folder at all) carries this kind and identity
// anywhere the scan of `root` reaches.
Result<Ok, NativeError> verify_lifecycle_identity_paths(const std::filesystem::path& root, LayoutMarkerKind kind,
                                                        std::string_view id,
                                                        const std::optional<std::filesystem::path>& expected);

// Whether the folder at a transaction's public place is the transaction's
// own: its marker carries the kind and identity, or, with no private copy
// left, an earlier recovery kept it for the user's files and took its marker
// away. Any other folder there is someone else's, made meanwhile.
Result<bool, NativeError> public_folder_is_transactions(const std::filesystem::path& root,
                                                        const std::filesystem::path& folder, LayoutMarkerKind kind,
                                                        std::string_view id, bool private_copy_present);

// The committed creation is complete and placed where its journal says.
Result<Ok, NativeError> verify_committed_lifecycle_create(const std::filesystem::path& root,
                                                          const std::filesystem::path& transaction_folder,
                                                          const LifecycleTransactionJournal& journal);

// Moves the created folder back into the private folder, removes it and puts
// the parents' modification times back. A created folder that received the
// user's files meanwhile is kept instead, as an ordinary folder at its public
// place, and answered; a folder someone else made at that place is left as
// it is. Can be run again after a partial run.
Result<KeptFolder, NativeError> rollback_uncommitted_lifecycle_create(const std::filesystem::path& root,
                                                              const std::filesystem::path& app_state_path,
                                                              const std::filesystem::path& transaction_folder,
                                                              const LifecycleTransactionJournal& journal);

}  // namespace velmar::project_layout
