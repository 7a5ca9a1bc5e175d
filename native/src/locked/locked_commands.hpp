#pragma once
// The locked-files commands: PIN, unlock session, recovery key, owner
// authentication, and reading, saving and converting locked files. They
// need a LockedFilesCore among the states (and an OwnerCheck for the owner
// prompt); without one they answer `unsupported`.
#include "catalogue/handler_table.hpp"

namespace velmar::locked {

void register_locked_files_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::locked
