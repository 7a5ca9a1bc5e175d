#pragma once
// The page's commands for reading and writing text files, listing folders,
// creating, renaming and moving entries, and asking about files.
#include "catalogue/handler_table.hpp"

namespace velmar {

void register_file_access_handlers(catalogue::HandlerTable& table);

// Parts shared by the command files.
void register_text_file_handlers(catalogue::HandlerTable& table);
void register_entry_handlers(catalogue::HandlerTable& table);
void register_file_status_handlers(catalogue::HandlerTable& table);

}  // namespace velmar
