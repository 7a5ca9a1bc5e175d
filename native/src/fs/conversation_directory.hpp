#pragma once
// The "Conversations" folder inside a resource folder, which the file tree
// leaves out like the conversation files themselves.
#include <filesystem>
#include <string>

namespace velmar {

// A folder named exactly "Conversations" whose parent holds the resource
// folder marker with its exact content. Never fails.
bool is_conversation_directory(const std::filesystem::path& path);
// The same with the parent already open as `parent_dir`.
bool is_conversation_directory_at(int parent_dir, const std::string& name);

}  // namespace velmar
