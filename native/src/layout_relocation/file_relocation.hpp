#pragma once
// Moving one Markdown (or locked) document beneath the root, with its
// managed resource folder, to the root, a Group, the top of a Project, or
// into or out of an Archived folder, together with the page's document
// rewrites and its new app state, as one journalled transaction; and the
// recovery of such a move that a crash or failure interrupted.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "layout_relocation/file_destination.hpp"
#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/layout_receipts.hpp"
#include "layout_relocation/recovered_placement.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

struct FileRelocationRequest {
  std::filesystem::path root;  // authorised
  std::string source_path;
  std::string destination_path;
  std::string expected_root_entry_token;
  std::string expected_entry_token;
  std::string expected_destination_parent_path;
  std::string expected_destination_parent_entry_token;
  FileDestinationOwner owner;
  std::vector<OrganizeDocumentWriteInput> document_writes;
  std::filesystem::path app_state_path;
  std::string expected_app_state_revision;
  std::string app_state_text;
};

struct RelocateFileWithAppStateReceipt {
  std::string old_path;
  std::string new_path;
  std::string entry_token;
  std::string app_state_revision;
  std::string root_entry_token;
  std::vector<OrganizedDocumentWriteReceipt> document_writes;
  std::optional<std::string> cleanup_pending_path;  // left out when none
};
Json to_json(const RelocateFileWithAppStateReceipt& receipt);

Result<RelocateFileWithAppStateReceipt, NativeError> relocate_file_with_app_state_v1(const FileRelocationRequest& request);

// An exact path strictly beneath the root naming a document: an existing
// real one for the source, a free place in a real folder for the destination.
Result<std::filesystem::path, NativeError> prepare_file_relocation_path(const std::filesystem::path& root,
                                                                        std::string_view text, bool existing);

// Whether one of the journal's writes rewrote the moved document itself.
Result<bool, NativeError> journal_writes_source_file(const LayoutTransactionJournal& journal);

// Puts the document and its resource folder on the destination side
// (committed) or back on the source side, or proves they are there already;
// keeps them on the destination side when someone else's entry now holds
// one of their old places.
Result<RecoveredPlacement, NativeError> recover_layout_file_location(const std::filesystem::path& root,
                                                                     const LayoutTransactionJournal& journal,
                                                                     bool committed);

}  // namespace velmar::layout_relocation
