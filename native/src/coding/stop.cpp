#include "coding/stop.hpp"

namespace velmar::coding {

namespace {

bool raise(const CodingFlag& flag, const CodingWake& wake) {
  const bool was = flag->exchange(true);
  if (wake) wake->raise();
  return !was;
}

}  // namespace

Raised raise_flags(Workspace& workspace) {
  Raised out;
  if (workspace.lease) {
    out.newly = raise(workspace.lease, workspace.lease_wake) || out.newly;
    out.flags.push_back(workspace.lease);
  }
  if (workspace.server) {
    out.newly = raise(workspace.server, workspace.server_wake) || out.newly;
    out.flags.push_back(workspace.server);
  }
  return out;
}

void stop_all(const StateRegistry& states) {
  auto state = states.try_get<CodingState>();
  if (!state) return;
  std::lock_guard registry(state->registry_lock());
  for (auto& [token, handle] : state->workspaces()) {
    std::lock_guard held(handle->lock);
    (void)raise_flags(handle->state);
  }
}

}  // namespace velmar::coding
