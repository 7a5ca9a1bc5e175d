#include "coding_review/path_rules.hpp"

#include <algorithm>
#include <array>

#include "coding_review/limits.hpp"
#include "support/utf8.hpp"

namespace velmar::coding_review {
namespace {

constexpr std::array<std::string_view, 19> kExactNames = {
    ".git",          "dist",      "venv",
    ".aws",          ".ssh",      "build",
    ".next",         ".venv",     "target",
    ".cache",        ".npmrc",    ".pypirc",
    ".DS_Store",     "node_modules", "auth.json",
    "credentials.json", ".velmar-resources", ".velmar-command-tmp",
    ".velmar-command-home",
};

// ASCII only: the process locale must not decide which files are locked
// documents.
bool ends_with_lower(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, written C2 80 to
// C2 9F in valid UTF-8).
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

bool excluded_name(std::string_view name) {
  if (!is_valid_utf8(name)) return true;
  if (std::find(kExactNames.begin(), kExactNames.end(), name) != kExactNames.end()) return true;
  if (name.starts_with(".env") || name.starts_with(".velmar-apply-")) return true;
  return ends_with_lower(name, ".mdlock");
}

bool excluded(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start && excluded_name(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

Result<std::string_view, NativeError> relative(std::string_view path) {
  const auto refuse = [] { return fail(NativeError::invalid(kOutsidePath)); };
  // Bytes that are not UTF-8 are no text at all, so they name nothing in
  // the project.
  if (path.empty() || path.size() > kMaxPathBytes || !is_valid_utf8(path) || has_control(path) ||
      path.find('\\') != std::string_view::npos || path.front() == '/')
    return refuse();
  std::size_t components = 0;
  std::size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    // Repeated slashes and a `.` after the first component fall away, as
    // a component split drops them; a leading `.` and any `..` do not.
    if (part == ".." || (first && part == ".")) return refuse();
    if (!part.empty() && part != ".") ++components;
    if (!part.empty()) first = false;
    start = end + 1;
  }
  if (components == 0 || components > kMaxComponents) return refuse();
  return path;
}

}  // namespace velmar::coding_review
