/*
 * Hands out the tool list and names from the constants in the included table, and finds a name by
 * linear search.
 */
#include "automation/tool_list.hpp"

#include <algorithm>

namespace velmar::automation {

namespace {
#include "automation/tool_list.inc"
}  // namespace

const std::string& tool_list_json() { return kToolListJson; }

std::span<const std::string_view> tool_names() { return kToolNames; }

bool is_tool_name(std::string_view name) {
  return std::find(std::begin(kToolNames), std::end(kToolNames), name) != std::end(kToolNames);
}

}  // namespace velmar::automation
