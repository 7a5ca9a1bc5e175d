/*
 * Raises the stop flags of one workspace or of all of them, under each workspace's stop_lock. A
 * flag goes up before its waiter is woken, and the work ends itself on seeing it.
 */
#include "coding/stop.hpp"

namespace velmar::coding {

namespace {

// The exchange returns the earlier value, so only the first of several concurrent stops gets true.
// Waking before the flag is set could let the waiter look too early and sleep on.
bool raise(const CodingFlag& flag, const CodingWake& wake) {
  const bool was = flag->exchange(true);
  if (wake) wake->raise();
  return !was;
}

// The caller holds the workspace's `stop_lock`.
Raised raise_flags(Workspace& workspace) {
  Raised out;
  if (workspace.lease) {
    out.newly = raise(workspace.lease, workspace.lease_wake) || out.newly;
    out.flags.push_back(workspace.lease);
  }
  if (workspace.server) {
    // The call stands left of the `||`: the other way round, a newly raised lease would skip
    // raising the server's flag.
    out.newly = raise(workspace.server, workspace.server_wake) || out.newly;
    out.flags.push_back(workspace.server);
  }
  return out;
}

}  // namespace

Result<Raised, NativeError> stop(CodingState& state, const RunOwner& owner, const std::string& token) {
  VELMAR_TRY(WorkspaceHandle handle, registered(state, token));
  {
    std::lock_guard stopping(handle->stop_lock);
    if (handle->lock.poisoned()) return fail(NativeError::invalid(kWorkspaceUnavailable));
    if (!(handle->state.owner == owner))
      return fail(NativeError::invalid(kOtherConversation));
  }
  // Checked between two holds of stop_lock, so nobody waits for that lock during file system
  // access.
  VELMAR_TRY_VOID(directory_identity(handle->state.path));
  std::lock_guard stopping(handle->stop_lock);
  return raise_flags(handle->state);
}

void stop_all(const StateRegistry& states) {
  auto state = states.try_get<CodingState>();
  if (!state) return;
  std::lock_guard registry(state->registry_lock());
  for (auto& [token, handle] : state->workspaces()) {
    std::lock_guard stopping(handle->stop_lock);
    if (!handle->lock.poisoned()) (void)raise_flags(handle->state);
  }
}

}  // namespace velmar::coding
