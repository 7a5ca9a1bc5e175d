#pragma once
// The command through which the account screen runs every company
// operation: it checks the calling window and the request, lets one
// request run at a time, resets what an operation replaces, and hands the
// operation to the company routes, device setup or document setup.
#include "catalogue/handler_table.hpp"

namespace velmar::company_account {

void register_company_account_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::company_account
