#pragma once
// Where a conversation lies, told by its path alone: owners, publication
// and imports refuse such a file without looking at the disk.
#include <filesystem>

namespace velmar::conversations {

// A file with the extension "md" or "markdown" (any ASCII case) inside a
// folder named "conversations" (any ASCII case). A name that starts with its
// only dot has no extension.
bool is_conversation_path(const std::filesystem::path& path);

}  // namespace velmar::conversations
