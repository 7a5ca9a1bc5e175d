/*
 * Judges a path by its extension and the folder name directly above it.
 */
#include "conversations/conversation_path.hpp"

#include "fs/path_extension.hpp"
#include "support/utf8.hpp"

namespace velmar::conversations {

bool is_conversation_path(const std::filesystem::path& path) {
  if (!is_markdown_path(path)) return false;
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || parent == path) return false;
  // Only the immediate parent counts: "conversations/old/a.md" answers false.
  const std::string folder = parent.filename().native();
  return is_valid_utf8(folder) && ascii_iequals(folder, "conversations");
}

}  // namespace velmar::conversations
