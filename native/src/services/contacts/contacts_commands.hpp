#pragma once
// The five contacts commands: the address book's access state, the
// request for access, search by name, create, and opening one contact.
#include "catalogue/handler_table.hpp"

namespace velmar::services {

// Registers the bodies; they answer `unsupported` until a ContactsService
// is among the process-wide states.
void register_contacts_handlers(catalogue::HandlerTable& table);

// An identifier `contacts_open` accepts: 1 to 128 ASCII letters, digits,
// hyphens and colons.
bool is_contact_identifier(std::string_view id);

}  // namespace velmar::services
