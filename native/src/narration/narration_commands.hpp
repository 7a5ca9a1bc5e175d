#pragma once
// The page's narration commands that need no speech service: reading a
// saved narration back and the narration status with its catalogue.
#include "catalogue/handler_table.hpp"

namespace velmar::narration {

void register_narration_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::narration
