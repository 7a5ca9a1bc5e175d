#pragma once
// The page's commands for conversation folders: conversation_directory and
// duplicate_conversation_companion.
#include "catalogue/handler_table.hpp"

namespace velmar::conversations {

void register_conversation_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::conversations
