#pragma once
// Kinds of document told by the path text alone; nothing on disk is read.
#include <filesystem>

namespace velmar {

// Final extension "mdlock" in any ASCII case.
bool is_locked_path(const std::filesystem::path& path);
// Final extension "md" or "markdown" in any ASCII case.
bool is_markdown_path(const std::filesystem::path& path);

}  // namespace velmar
