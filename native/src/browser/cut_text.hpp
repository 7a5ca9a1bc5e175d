#pragma once
#include <string>

#include "support/utf8.hpp"

namespace velmar::browser {

// The first `limit` characters, never cutting inside one; invalid UTF-8
// becomes U+FFFD first.
inline std::string cut_chars(const std::string& text, std::size_t limit) {
  const std::string valid = lossy_utf8(text);
  std::size_t i = 0;
  for (std::size_t n = 0; n < limit && i < valid.size(); ++n) (void)next_scalar(valid, i);
  return valid.substr(0, i);
}

}  // namespace velmar::browser
