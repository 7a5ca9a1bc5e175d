#pragma once
// The page's commands for coding workspaces: choosing the project of a
// conversation and asking for its workspace's status. The process-wide
// CodingState and SelectionRules are registered by the app.
#include "catalogue/handler_table.hpp"

namespace velmar::coding {

void register_coding_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::coding
