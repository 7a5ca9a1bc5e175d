/*
 * Turns a file URI into a local path by checking the scheme, dropping an empty or localhost host
 * and percent-decoding the rest once.
 */
#include "fs/file_uri.hpp"

#include <strings.h>

#include <string>

namespace velmar {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoded; nothing for a broken escape or one that would hide a NUL
// or a separator inside a name.
std::optional<std::string> unescape_path(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must be present: "%4" at i = 0 gives 3 > 2 and is refused.
    if (i + 3 > text.size()) return std::nullopt;
    const int high = hex_digit(text[i + 1]), low = hex_digit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // "%41" gives 4 * 16 + 1 = 65, the letter A.
    const char c = static_cast<char>(high * 16 + low);
    if (c == '\0' || c == '/') return std::nullopt;
    out += c;
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::path> local_path_of_file_uri(std::string_view uri) {
  if (uri.size() < 6 || strncasecmp(uri.data(), "file:/", 6) != 0) return std::nullopt;
  // Cuts after the colon, so the path's leading slash stays in `rest`.
  std::string_view rest = uri.substr(5);
  if (rest.find('#') != std::string_view::npos) return std::nullopt;
  if (rest.starts_with("//") && !rest.starts_with("///")) {
    // For "//localhost/a" the slash is at 11, which leaves the 9 characters from 2 on as the host.
    const std::size_t slash = rest.find('/', 2);
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(2, slash - 2);
    if (host.size() != 9 || strncasecmp(host.data(), "localhost", 9) != 0) return std::nullopt;
    rest = rest.substr(slash);
  } else if (rest.starts_with("///")) {
    // An empty host: "///a" becomes "/a".
    rest = rest.substr(2);
  }
  auto path = unescape_path(rest);
  if (!path) return std::nullopt;
  return std::filesystem::path(std::move(*path));
}

}  // namespace velmar
