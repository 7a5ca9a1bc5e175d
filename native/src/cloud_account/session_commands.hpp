#pragma once
// The account screen's session and identity commands: the session list,
// the session action (revoke, poll, cancel) and the identity request.
#include "catalogue/handler_table.hpp"

namespace velmar::cloud {

void register_account_session_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::cloud
