#pragma once
// Committing, as one journalled transaction, the page's rewrites of
// Markdown documents beneath the root together with its new app state, for
// paths that changed outside the layout commands. No folder moves.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "layout_relocation/layout_receipts.hpp"
#include "project_layout/document_writes.hpp"
#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::layout_relocation {

struct AdoptProjectLayoutPathsReceipt {
  std::string app_state_revision;
  std::string root_entry_token;
  std::vector<OrganizedDocumentWriteReceipt> document_writes;
  std::optional<std::string> cleanup_pending_path;  // left out when none
};
Json to_json(const AdoptProjectLayoutPathsReceipt& receipt);

Result<AdoptProjectLayoutPathsReceipt, NativeError> adopt_project_layout_paths_v1(
    const std::filesystem::path& root, std::string_view expected_root_entry_token,
    const std::vector<project_layout::OrganizeDocumentWriteInput>& document_writes,
    const std::filesystem::path& app_state_path, std::string_view expected_app_state_revision,
    std::string_view app_state_text);

}  // namespace velmar::layout_relocation
