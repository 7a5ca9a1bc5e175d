#pragma once
// The page's two narration job commands: starting a job for the agent run
// that asked for it, and reading a job back for the same turn and epoch.
#include "catalogue/handler_table.hpp"

namespace velmar::narration {

void register_narration_job_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::narration
