#pragma once
// The bridge's own events to the interface.
#include <string>
#include <vector>

#include "automation/page_port.hpp"
#include "automation/registry.hpp"

namespace velmar::automation {

// One "mcp-cancel" per removed request, in order; nothing without a window.
void emit_cancelled(PagePort& page, const std::vector<CancelEvent>& events);

// Ends one request's hold on the window: when the last pinned request ends,
// the window goes back to its normal level. Called with the registry locked.
void unpin(PagePort& page, Registry& registry, const std::string& id);

}  // namespace velmar::automation
