/*
 * Turns the answers of layout commands into JSON, the directory receipt reusing the two smaller
 * writers for its entry and documents.
 */
#include "layout_relocation/layout_receipts.hpp"

namespace velmar::layout_relocation {

using project_layout::kind_json;
using project_layout::LayoutMarkerKind;

Json to_json(const LayoutMutationReceipt& r) {
  Json out = {{"kind", kind_json(r.kind)}, {"id", r.id}};
  // An absent value drops its key here, while cleanupPendingPath below stays as null.
  if (r.old_path) out["oldPath"] = *r.old_path;
  out["newPath"] = r.new_path;
  out["entryToken"] = r.entry_token;
  if (r.project_id) out["projectId"] = *r.project_id;
  return out;
}

Json to_json(const std::vector<OrganizedDocumentWriteReceipt>& writes) {
  Json out = Json::array();
  for (const auto& w : writes)
    out.push_back({{"originalPath", w.original_path}, {"finalPath", w.final_path}, {"revision", w.revision}});
  return out;
}

Json to_json(const RelocateDirectoryReceipt& r) {
  // The entry's kind picks its key: Group is written under group, any other kind under project.
  return {{r.entry.kind == LayoutMarkerKind::Group ? "group" : "project", to_json(r.entry)},
          {"appStateRevision", r.app_state_revision},
          {"rootEntryToken", r.root_entry_token},
          {"documentWrites", to_json(r.document_writes)},
          {"cleanupPendingPath", r.cleanup_pending_path ? Json(*r.cleanup_pending_path) : Json(nullptr)}};
}

}  // namespace velmar::layout_relocation
