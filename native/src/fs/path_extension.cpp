#include "fs/path_extension.hpp"

#include <string_view>

#include "support/utf8.hpp"

namespace velmar {

namespace {
// The text after the last dot of the final component; a leading dot alone
// (".md") is a name, not an extension.
std::string_view extension_of(const std::string& text) {
  std::string_view name = text;
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool has_extension(const std::filesystem::path& path, std::string_view lower) {
  auto ext = extension_of(path.native());
  return !ext.empty() && is_valid_utf8(ext) && ascii_iequals(ext, lower);
}
}  // namespace

bool is_locked_path(const std::filesystem::path& path) { return has_extension(path, "mdlock"); }

bool is_markdown_path(const std::filesystem::path& path) {
  return has_extension(path, "md") || has_extension(path, "markdown");
}

}  // namespace velmar
