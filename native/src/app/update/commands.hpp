#pragma once
#include "catalogue/handler_table.hpp"

namespace velmar::update {

// `update_status`, `update_check` and `update_install`.
void register_update_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::update
