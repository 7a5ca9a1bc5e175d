#pragma once
// Import: an inspected archive becomes a new folder beside the library,
// staged privately, flushed and published by a rename that replaces
// nothing; then the previous app state is kept as a recovery copy and the
// archive's app state, moved to the new places, is written without the
// trust in outside applications that an archive from someone else could
// carry. Every step after publication has an undo that removes only what
// it can prove it made.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fs/entry_at.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::transfer {

class HeldInspection;

struct TransferImportReceipt {
  std::string destination_root;
  std::optional<std::string> app_state_recovery_path;
  std::size_t document_count = 0;
  std::size_t ghost_count = 0;
  std::string imported_at;
  // Never sent: what a rollback needs.
  std::string written_revision;
  std::optional<std::string> previous_text;
  std::filesystem::path destination;
  EntryIdentity destination_identity;  // the folder the import made
};
Json to_json(const TransferImportReceipt& receipt);

// Grants and withdraws the imported folder's temporary workspace access:
// the grant names the folder the import made by its identity.
struct ImportAccessHooks {
  std::function<Result<Ok, NativeError>(const std::filesystem::path&, EntryIdentity)> grant_workspace;
  std::function<Result<Ok, NativeError>(const std::filesystem::path&)> revoke_workspace;
};

// The archive and the folder to import into are authorized entries, each in
// its open folder: every step works through them, never by path again.
struct ImportRequest {
  EntryAt archive;
  std::string expected_archive_revision;
  EntryAt destination_parent;
  std::filesystem::path app_state_path;
  // The inspection the page was shown, used when the archive still holds
  // its bytes; without it the archive is inspected here.
  HeldInspection* held = nullptr;
};

Result<TransferImportReceipt, NativeError> apply_transfer_archive_with_access_hooks(const ImportRequest& request,
                                                                                    const ImportAccessHooks& hooks);

// Puts back the app state the import replaced (or removes the imported one
// when there was none), only while it is still what the import wrote.
Result<Ok, NativeError> rollback_imported_app_state(const std::filesystem::path& app_state_path,
                                                    const TransferImportReceipt& receipt);

}  // namespace velmar::transfer
