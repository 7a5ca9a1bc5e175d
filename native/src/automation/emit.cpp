/*
 * Tells the page about cancelled requests and lowers the window when its last pin goes; an id that
 * was never pinned changes nothing.
 */
#include "automation/emit.hpp"

namespace velmar::automation {

void emit_cancelled(PagePort& page, const std::vector<CancelEvent>& events) {
  if (events.empty() || !page.has_main_window()) return;
  for (const auto& event : events) (void)page.emit("mcp-cancel", event.to_json());
}

void unpin(PagePort& page, Registry& registry, const std::string& id) {
  if (registry.pinned.erase(id) == 0) return;
  if (registry.pinned.empty() && page.has_main_window()) page.set_main_window_above(false);
}

}  // namespace velmar::automation
