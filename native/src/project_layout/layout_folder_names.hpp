#pragma once
// Folder-name suffixes of Projects (" -- Project") and Groups (" -- Folder",
// " -- Group", and the em-dash forms), and the small name tests that go
// with them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "project_layout/layout_marker.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::project_layout {

// The base name before the kind's suffix (possibly empty), or none.
std::optional<std::string_view> strip_layout_suffix(std::string_view name, LayoutMarkerKind kind);
// Ends with any suffix of either kind.
bool has_any_layout_suffix(std::string_view name);

Result<Ok, NativeError> validate_folder_name(std::string_view name, LayoutMarkerKind kind);

// An entry of `parent` whose name has the same base (Unicode lower case) and
// a suffix of the same kind, other than `name` itself and `ignored`.
Result<std::optional<std::filesystem::path>, std::error_code> find_layout_name_collision(
    const std::filesystem::path& parent, std::string_view name, LayoutMarkerKind kind,
    const std::optional<std::filesystem::path>& ignored);
Result<Ok, NativeError> ensure_no_layout_name_collision(const std::filesystem::path& parent, std::string_view name,
                                                        LayoutMarkerKind kind,
                                                        const std::optional<std::filesystem::path>& ignored);

// Extension "md" or "markdown", any ASCII case; ".md" alone has none.
bool is_supported_markdown_path(const std::filesystem::path& path);

}  // namespace velmar::project_layout
