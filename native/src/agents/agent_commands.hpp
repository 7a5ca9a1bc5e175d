#pragma once
// The interface's commands for agent runs: status, sign-in, one turn, and
// cancelling a turn.
#include "catalogue/handler_table.hpp"

namespace velmar::agents {

void register_agent_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::agents
