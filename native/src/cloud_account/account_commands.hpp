#pragma once
// cloud_status, cloud_request and cloud_account_start, over the process's
// CloudState (registered by the shell; without one they answer
// "unsupported").
#include "catalogue/handler_table.hpp"

namespace velmar::cloud {

void register_cloud_account_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::cloud
