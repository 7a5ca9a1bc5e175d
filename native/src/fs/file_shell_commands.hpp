#pragma once
// The bodies of the grant picker, grant status, resource folder, local
// open and reveal commands.
#include "catalogue/handler_table.hpp"

namespace velmar {

void register_file_shell_handlers(catalogue::HandlerTable& table);

}  // namespace velmar
