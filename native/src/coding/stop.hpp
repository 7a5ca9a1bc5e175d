#pragma once
// Stopping the work on coding workspaces. Nothing here kills or waits: the
// flags are raised (and their waiters woken), and each check, preview and
// agent run ends its own processes when it sees its flag.
#include <vector>

#include "coding/coding_state.hpp"
#include "support/state_registry.hpp"

namespace velmar::coding {

// The flags that were there, lease first, and whether one of them was not
// yet raised.
struct Raised {
  std::vector<CodingFlag> flags;
  bool newly = false;
};

// Raises the lease and server flags of the workspace of `token`, found and
// checked as `get` finds it. Takes only the registry and the workspace's
// `stop_lock`, never the lock its long work holds, so it answers at once
// while a review or an apply runs.
Result<Raised, NativeError> stop(CodingState& state, const RunOwner& owner, const std::string& token);

// Every check and preview of every workspace, with the same locks as
// `stop`; a poisoned workspace is left as it is. Never fails, sends nothing.
void stop_all(const StateRegistry& states);

}  // namespace velmar::coding
