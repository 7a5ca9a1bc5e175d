/*
 * Registers the text file, entry and file status handlers in one call.
 */
#include "fs/file_commands.hpp"

namespace velmar {

void register_file_access_handlers(catalogue::HandlerTable& table) {
  register_text_file_handlers(table);
  register_entry_handlers(table);
  register_file_status_handlers(table);
}

}  // namespace velmar
