#include "support/json_bounded.hpp"

#include <cstring>

namespace velmar {
namespace {

// The index just past the quote that ends the string whose text starts at
// `i`, or the end. Large bodies are mostly string text, so the closing
// quote is found with memchr; a quote after an odd run of backslashes is
// escaped.
std::size_t string_end(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const void* found = std::memchr(text.data() + i, '"', text.size() - i);
    if (!found) return text.size();
    const std::size_t quote = static_cast<const char*>(found) - text.data();
    std::size_t backslashes = 0;
    while (backslashes < quote - i && text[quote - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    i = quote + 1;
  }
  return text.size();
}

}  // namespace

std::size_t json_depth_exceeded_at(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    switch (text[i]) {
      case '"':
        i = string_end(text, i + 1);
        continue;
      case '[':
      case '{':
        if (++depth > max_depth) return i;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
    ++i;
  }
  return kJsonDepthWithin;
}

}  // namespace velmar
