#pragma once
// Stopping the work on coding workspaces. Nothing here kills or waits: the
// flags are raised (and their waiters woken), and each check, preview and
// agent run ends its own processes when it sees its flag.
#include <vector>

#include "coding/coding_state.hpp"
#include "support/state_registry.hpp"

namespace velmar::coding {

// Raises the workspace's lease and server flags (the caller holds its
// lock). The flags that were there, lease first, and whether one of them
// was not yet raised.
struct Raised {
  std::vector<CodingFlag> flags;
  bool newly = false;
};
Raised raise_flags(Workspace& workspace);

// Every check and preview of every workspace; a poisoned lock only narrows
// what it reaches. Never fails, sends nothing.
void stop_all(const StateRegistry& states);

}  // namespace velmar::coding
