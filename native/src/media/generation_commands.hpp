#pragma once
// The page's commands for Canvas image generation: start a job for the
// agent run answering a turn, and read the job's record while it runs.
#include "catalogue/handler_table.hpp"

namespace velmar::media {

void register_generation_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::media
