#pragma once
#include "catalogue/handler_table.hpp"

namespace velmar::skool {

// The session's status and clearing, the request proxy, the community
// look-up and the video feeds, over the registered SkoolState; without one
// each answers that community posting is not available.
void register_skool_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::skool
