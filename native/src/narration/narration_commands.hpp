#pragma once
// The page's narration commands that need no speech service: reading a
// saved narration back, the narration status with its catalogue, and the
// provider choice and API keys of the Settings view.
#include "catalogue/handler_table.hpp"

namespace velmar::narration {

void register_narration_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::narration
