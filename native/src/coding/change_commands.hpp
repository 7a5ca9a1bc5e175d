#pragma once
// The page's commands for an agent's changes in a workspace: review them,
// apply the chosen ones, read one file of the working copy.
#include "catalogue/handler_table.hpp"

namespace velmar::coding {

void register_change_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::coding
