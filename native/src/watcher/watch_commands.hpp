#pragma once
// The command bodies of the "search" area: the searches
// and the watchers.
#include "catalogue/handler_table.hpp"

namespace velmar::watcher {

void register_search_and_watch_handlers(catalogue::HandlerTable& table);

}  // namespace velmar::watcher
