#pragma once
// What the move and adoption commands answer: the moved entry, the
// documents rewritten with it, the committed app state and the root's token.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project_layout/layout_marker.hpp"
#include "support/json.hpp"

namespace velmar::layout_relocation {

struct LayoutMutationReceipt {
  project_layout::LayoutMarkerKind kind = project_layout::LayoutMarkerKind::Group;
  std::string id;
  std::optional<std::string> old_path;
  std::string new_path;
  std::string entry_token;
  std::optional<std::string> project_id;
};
Json to_json(const LayoutMutationReceipt& receipt);

struct OrganizedDocumentWriteReceipt {
  std::string original_path;
  std::string final_path;
  std::string revision;
};
Json to_json(const std::vector<OrganizedDocumentWriteReceipt>& writes);

// A Group or Project move; the entry is written under "group" or "project".
struct RelocateDirectoryReceipt {
  LayoutMutationReceipt entry;
  std::string app_state_revision;
  std::string root_entry_token;
  std::vector<OrganizedDocumentWriteReceipt> document_writes;
  std::optional<std::string> cleanup_pending_path;  // written as null when none
};
Json to_json(const RelocateDirectoryReceipt& receipt);

}  // namespace velmar::layout_relocation
