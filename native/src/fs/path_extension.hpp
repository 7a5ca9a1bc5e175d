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
// Whether `text` equals `lower` (written in lower case) when ASCII letters
// are folded; the C library's folding follows the user's locale instead.
bool ascii_iequals(std::string_view text, std::string_view lower);

}  // namespace velmar
