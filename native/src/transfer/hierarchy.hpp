#pragma once
// The portable app state as a transfer reads it: the check of the whole
// text, and the Project layout section turned into the archive's hierarchy
// entries relative to the source roots. Pure: nothing on disk is read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "transfer/manifest.hpp"

namespace velmar::transfer {

inline constexpr std::size_t kAppStateLimit = 67108864;

// At most 64 MiB, a JSON object with `schemaVersion` 1 or 2 and a `data`
// object; parsed once, so that its hierarchy is read from the same value.
Result<nlohmann::json, NativeError> parse_app_state_text(std::string_view text);
Result<Ok, NativeError> validate_app_state_text(std::string_view text);

// None when the state carries no organized schema-2 layout; otherwise the
// entries, sorted (an empty list is not none).
Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from_app_state_value(
    const nlohmann::json& state, const std::vector<TransferSourceRoot>& roots);
Result<std::optional<std::vector<TransferHierarchyEntry>>, NativeError> hierarchy_from_app_state(
    std::string_view text, const std::vector<TransferSourceRoot>& roots);

// By kind (Projects, Groups, disconnected Groups), root, directory, id.
void sort_hierarchy_entries(std::vector<TransferHierarchyEntry>& entries);

std::string child_hierarchy_directory(std::string_view parent, std::string_view name);
bool hierarchy_path_matches(std::string_view root_source_path, std::string_view a, std::string_view b);

// Some component has the extension "app" in any ASCII case.
bool path_is_inside_app_bundle(const std::filesystem::path& path);

}  // namespace velmar::transfer
