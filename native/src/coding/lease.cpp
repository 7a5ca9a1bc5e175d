/*
 * Builds the status JSON of live and remembered workspaces and manages the lease slot of a live
 * one. reserve() puts the caller's flag in the slot, and the lease's destructor clears it. Both
 * take the workspace lock first and stop_lock second, an order that other code holding both must
 * keep.
 */
#include "coding/lease.hpp"

#include "support/utf8.hpp"

namespace velmar::coding {

namespace {

Json status_record(Json token, const Reference& reference, Json workspace_path, bool needs_selection,
                   Json check = nullptr, Json preview = nullptr) {
  return {{"token", std::move(token)},
          {"projectPath", lossy_utf8(reference.project_path.native())},
          {"workspacePath", std::move(workspace_path)},
          {"needsSelection", needs_selection},
          {"fileCount", reference.baseline.size()},
          {"excludedCount", reference.excluded_count},
          {"check", std::move(check)},
          {"preview", std::move(preview)}};
}

}  // namespace

Json status(const Workspace& workspace) {
  return status_record(workspace.reference.token, workspace.reference,
                       lossy_utf8((workspace.path / "project").native()), false,
                       workspace.check ? coding_checks::receipt_to_json(*workspace.check) : Json(nullptr),
                       workspace.preview ? preview_to_json(*workspace.preview) : Json(nullptr));
}

Json remembered_status(const Reference& reference) { return status_record(nullptr, reference, nullptr, true); }

CodingLease::~CodingLease() {
  // A moved-from lease has no workspace. reserve() destroys such a temporary while still holding
  // the lock, so this return must come before the locking.
  if (!workspace_) return;
  std::lock_guard held(workspace_->lock);
  if (workspace_->state.lease != flag_) return;
  std::lock_guard stopping(workspace_->stop_lock);
  workspace_->state.lease.reset();
  workspace_->state.lease_wake.reset();
}

Result<CodingLease, NativeError> reserve(CodingState& state, const RunOwner& owner, const std::string& token,
                                         CodingFlag flag, CodingWake wake) {
  VELMAR_TRY(WorkspaceHandle handle, get(state, owner, token));
  std::lock_guard held(handle->lock);
  if (handle->state.lease) return fail(NativeError::busy("This isolated coding workspace"));
  const auto project = handle->state.path / "project";
  // Checked before the slot is filled, so a failure here leaves the workspace free.
  VELMAR_TRY_VOID(directory_identity(project));
  std::lock_guard stopping(handle->stop_lock);
  // Slot and lease share one flag pointer, which the destructor compares to recognise its own
  // lease.
  handle->state.lease = flag;
  handle->state.lease_wake = std::move(wake);
  return CodingLease(project, handle, std::move(flag));
}

}  // namespace velmar::coding
