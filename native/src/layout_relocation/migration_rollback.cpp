#include "layout_relocation/migration_rollback.hpp"

#include "layout_relocation/rename_verified.hpp"
#include "project_layout/entry_identity.hpp"

namespace velmar::layout_relocation {

using namespace project_layout;

namespace {

Result<Ok, NativeError> move_back(const MovedLayoutRollback& moved) {
  VELMAR_TRY_VOID(verify_expected_token(moved.destination_path, moved.entry_token));
  VELMAR_TRY_VOID(verify_marker_identity(moved.destination_path, moved.kind, moved.id));
  return rename_verified(moved.destination_path, moved.source_path);
}

}  // namespace

Result<Ok, NativeError> rollback_migration(const MigrationRollback& log) {
  std::string failures;
  auto note = [&](const std::string& line) { failures += (failures.empty() ? "" : "; ") + line; };
  for (auto it = log.moved_directories.rbegin(); it != log.moved_directories.rend(); ++it)
    if (auto undone = move_back(*it); !undone) note("reverse Group " + it->id + ": " + undone.error().text());
  for (auto it = log.published_documents.rbegin(); it != log.published_documents.rend(); ++it)
    if (auto undone = rollback_published_document(*it); !undone)
      note("restore document " + display_path(it->path) + ": " + undone.error().text());
  if (failures.empty()) return Ok{};
  return fail(NativeError::io_message("Rollback Project-layout organization", std::nullopt, std::move(failures)));
}

}  // namespace velmar::layout_relocation
