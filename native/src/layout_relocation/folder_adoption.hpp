#pragma once
// Turning an existing plain folder into a Group (shown as a Folder): it is
// moved without replacement to a new name directly under the root or
// directly inside one Project, receives its Group marker, and the page's
// document rewrites and new app state are committed with it, as one
// journalled transaction; and the settling of one that was interrupted.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/layout_receipts.hpp"
#include "project_layout/document_writes.hpp"
#include "project_layout/marker_scan.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

inline constexpr std::size_t kAdoptionEntryLimit = 250000;

struct FolderAdoptionRequest {
  std::filesystem::path root;  // authorised
  std::string group_id;
  std::string source_path;  // as the page sent it
  // What the grant check resolved it to; the folder checked and moved must
  // be exactly that one.
  std::optional<std::filesystem::path> authorized_source;
  std::optional<std::string> expected_source_entry_token;
  std::string folder_name;
  std::optional<std::string> project_id;
  std::string expected_root_entry_token;
  std::string expected_parent_path;
  std::string expected_parent_entry_token;
  std::vector<OrganizeDocumentWriteInput> document_writes;
  std::filesystem::path app_state_path;
  std::string expected_app_state_revision;
  std::string app_state_text;
};

struct AdoptGroupDirectoryReceipt {
  LayoutMutationReceipt entry;
  std::string app_state_revision;
  std::string root_entry_token;
  std::optional<std::string> cleanup_pending_path;  // left out when none
};
Json to_json(const AdoptGroupDirectoryReceipt& receipt);

Result<AdoptGroupDirectoryReceipt, NativeError> adopt_group_directory_v2(const FolderAdoptionRequest& request);

// The canonical folder, once it is a real folder reached without links, not
// the root or above it, not a Project, not in or under a Group, and holds no
// marker and at most the entry limit.
Result<std::filesystem::path, NativeError> verify_adoption_source(const std::filesystem::path& root,
                                                                  const std::filesystem::path& source,
                                                                  const project_layout::MarkerScan& scan);

// Where `path` was before the folder moved from `source` to `destination`.
std::filesystem::path adoption_pre_move_path(const std::filesystem::path& path, const std::filesystem::path& source,
                                             const std::filesystem::path& destination);

// Removes the Group marker this adoption wrote (a cut-short one too), and
// refuses any other.
Result<Ok, NativeError> remove_adoption_marker(const std::filesystem::path& destination, std::string_view group_id);

Result<Ok, NativeError> validate_group_adoption_journal_paths(const std::filesystem::path& root,
                                                              const std::filesystem::path& transaction,
                                                              const LayoutTransactionJournal& journal,
                                                              const std::filesystem::path& source,
                                                              const std::filesystem::path& destination);

// Decides by appstate.json itself: finishes, rolls back or refuses.
Result<Ok, NativeError> recover_group_adoption_transaction(const std::filesystem::path& root,
                                                           const std::filesystem::path& transaction,
                                                           const LayoutTransactionJournal& journal,
                                                           const std::filesystem::path& app_state_path);

}  // namespace velmar::layout_relocation
