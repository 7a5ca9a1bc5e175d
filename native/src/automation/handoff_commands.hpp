#pragma once
// The interface's side of the automation hand-off: status and switches, and
// claiming, pinning and answering requests.
#include "catalogue/handler_table.hpp"

namespace velmar::automation {

// The bodies read the process-wide McpState, registered at start-up.
void register_automation_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::automation
