#pragma once
// The seven calendar commands: checks of the page's values, one bridge call
// each through run_calendar_task, and the bridge's lists decoded into
// records.
#include "catalogue/handler_table.hpp"

namespace velmar::services {

// Registers the bodies; they answer `unsupported` until a CalendarService is
// among the process-wide states.
void register_calendar_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::services
