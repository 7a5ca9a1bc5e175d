#pragma once
// The browser's commands: showing, hiding and placing it, navigating the
// page and reading its state.
#include "catalogue/handler_table.hpp"

namespace velmar::browser {

void register_browser_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::browser
