#pragma once
#include <filesystem>
// The command bodies of the "search" area: the searches
// and the watchers.
#include "catalogue/handler_table.hpp"

namespace velmar::watcher {

void register_search_and_watch_handlers(catalogue::HandlerTable& table);

// Restarts the change streams of the running watchers at or beneath
// `folder` (after a recovery put another directory at its path).
void rearm_watches_under(const std::filesystem::path& folder);

}  // namespace velmar::watcher
