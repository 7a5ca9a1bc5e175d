#pragma once
// The fixed set of workspace tools offered to outside AI tools. The core
// only relays calls; the interface validates and runs them.
#include <span>
#include <string>
#include <string_view>

namespace velmar::automation {

// The compact JSON array handed out by `tools/list`, in listing order.
const std::string& tool_list_json();
std::span<const std::string_view> tool_names();
// Exact, case-sensitive.
bool is_tool_name(std::string_view name);

}  // namespace velmar::automation
