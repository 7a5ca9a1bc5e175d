#pragma once
// The page's resource-archive commands: create, remove sources, delete and
// the inventory of many documents.
#include "catalogue/handler_table.hpp"

namespace velmar::backup {

void register_resource_archive_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::backup
