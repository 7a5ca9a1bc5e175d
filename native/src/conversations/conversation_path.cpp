#include "conversations/conversation_path.hpp"

#include <strings.h>

#include "support/utf8.hpp"

namespace velmar::conversations {

bool is_conversation_path(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext) || (strcasecmp(ext.c_str(), "md") != 0 && strcasecmp(ext.c_str(), "markdown") != 0))
    return false;
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty() || parent == path) return false;
  const std::string folder = parent.filename().native();
  return is_valid_utf8(folder) && strcasecmp(folder.c_str(), "conversations") == 0;
}

}  // namespace velmar::conversations
