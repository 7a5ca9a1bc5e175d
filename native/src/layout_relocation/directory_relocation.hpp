#pragma once
// Renaming a Group or Project folder, or moving a Group to the root or into
// one Project, together with the page's document rewrites and its new app
// state, as one journalled transaction: either all of it is in place when
// the receipt comes back, or all of it is undone and the error says so.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "layout_relocation/layout_receipts.hpp"
#include "project_layout/document_writes.hpp"
#include "project_layout/layout_marker.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

struct DirectoryRelocationRequest {
  std::filesystem::path root;  // authorised
  std::string id;              // the Group's or Project's identity
  std::string expected_entry_token;
  std::optional<std::string> new_folder_name;  // required for a Project
  // Group only: the receiving Project (none: the root), and the parent the
  // page expects with its token.
  std::optional<std::string> project_id;
  std::string expected_parent_path;
  std::string expected_parent_entry_token;
  std::vector<project_layout::OrganizeDocumentWriteInput> document_writes;
  std::filesystem::path app_state_path;
  std::string expected_app_state_revision;
  std::string app_state_text;
};

Result<RelocateDirectoryReceipt, NativeError> relocate_group_directory_v2(const DirectoryRelocationRequest& request);
Result<RelocateDirectoryReceipt, NativeError> relocate_project_directory_v2(const DirectoryRelocationRequest& request);

}  // namespace velmar::layout_relocation
