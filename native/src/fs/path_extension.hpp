#pragma once
// Kinds of document told by the path text alone; nothing on disk is read.
#include <filesystem>
#include <string_view>

namespace velmar {

// Final extension "mdlock" in any ASCII case.
bool is_locked_path(const std::filesystem::path& path);
// Final extension "md" or "markdown" in any ASCII case.
bool is_markdown_path(const std::filesystem::path& path);
// The same for an entry's name as a folder lists it, without building a
// path: a walk asks it of every entry.
bool is_markdown_name(std::string_view name);

}  // namespace velmar
