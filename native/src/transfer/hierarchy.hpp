#pragma once
// The portable app state as a transfer reads it: the check of the whole
// text, and the Project layout section turned into the archive's hierarchy
// entries relative to the source roots. Pure: nothing on disk is read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "transfer/manifest.hpp"

namespace velmar::transfer {

inline constexpr std::size_t kAppStateLimit = 67108864;

// At most 64 MiB, a JSON object with `schemaVersion` 1 or 2 and a `data`
// object.
Result<Ok, NativeError> validate_app_state_text(std::string_view text);
// A state that passed the check, parsed into sorted objects: an object
// that keeps its key order looks each key up among those before it, so a
// state from anyone with one object of many keys would take hours.
using CheckedAppState = nlohmann::json;
// The same check, keeping the parsed state for the steps after it: a
// state of megabytes is parsed once, not once per step.
Result<CheckedAppState, NativeError> parse_app_state_text(std::string_view text);
// The same, keeping the key order, for a state written back. Quadratic in
// the keys of one object: only for the page's own state.
Result<Json, NativeError> parse_app_state_text_in_order(std::string_view text);

// None when the state carries no organized schema-2 layout; otherwise the
// entries, sorted (an empty list is not none).
Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from_app_state(
    std::string_view text, const std::vector<TransferSourceRoot>& roots);
// The same of a state that parse_app_state_text (or _in_order) accepted.
Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from_parsed_app_state(
    const CheckedAppState& state, const std::vector<TransferSourceRoot>& roots);
Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from_parsed_app_state(
    const Json& state, const std::vector<TransferSourceRoot>& roots);

// By kind (Projects, Groups, disconnected Groups), root, directory, id.
void sort_hierarchy_entries(std::vector<TransferHierarchyEntry>& entries);

std::string child_hierarchy_directory(std::string_view parent, std::string_view name);
bool hierarchy_path_matches(std::string_view root_source_path, std::string_view a, std::string_view b);

// Some component has the extension "app" in any ASCII case.
bool path_is_inside_app_bundle(const std::filesystem::path& path);

}  // namespace velmar::transfer
