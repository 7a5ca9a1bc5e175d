#pragma once
#include "catalogue/handler_table.hpp"

namespace velmar::socials {

// The key commands and the request proxy, over the registered SocialsState;
// without one each answers that posting is not available.
void register_socials_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::socials
