#include "fs/path_extension.hpp"

#include <string_view>

#include "support/utf8.hpp"

namespace velmar {

namespace {
// The final component counts as the file's name: trailing slashes and "."
// components name the same file ("a/n.mdlock/" is n.mdlock), while ".."
// names no file at all.
std::string_view last_component(std::string_view text) {
  for (;;) {
    while (text.ends_with('/')) text.remove_suffix(1);
    if (text == "." || text.ends_with("/.")) {
      text.remove_suffix(1);
      continue;
    }
    const auto slash = text.rfind('/');
    return slash == std::string_view::npos ? text : text.substr(slash + 1);
  }
}

// The text after the last dot of the final component; a leading dot alone
// (".md") is a name, not an extension.
std::string_view extension_of(std::string_view text) {
  const std::string_view name = last_component(text);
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

bool has_extension(std::string_view path, std::string_view lower) {
  auto ext = extension_of(path);
  return !ext.empty() && is_valid_utf8(ext) && ascii_iequals(ext, lower);
}
}  // namespace

bool is_locked_path(const std::filesystem::path& path) { return has_extension(path.native(), "mdlock"); }

bool is_markdown_path(const std::filesystem::path& path) { return is_markdown_name(path.native()); }

bool is_markdown_name(std::string_view name) { return has_extension(name, "md") || has_extension(name, "markdown"); }

}  // namespace velmar
