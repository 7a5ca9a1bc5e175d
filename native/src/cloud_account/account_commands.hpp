#pragma once
// cloud_status, cloud_request, the account screen's commands
// (cloud_account_status, cloud_account_start, cloud_account_cancel) and
// cloud_sign_out, over the process's CloudState (registered by the shell; without one they answer
// "unsupported").
#include "catalogue/handler_table.hpp"

namespace velmar::cloud {

void register_cloud_account_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::cloud
