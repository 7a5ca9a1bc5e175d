#pragma once
// The commands of app links, outside sites, the chosen outside browser and
// the addresses handed to the app.
#include "catalogue/handler_table.hpp"

namespace velmar::browser {

void register_outside_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::browser
