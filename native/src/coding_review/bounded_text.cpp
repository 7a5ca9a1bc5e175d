/*
 * Caps text at kTextPerSide bytes, stepping back over continuation bytes: a three-byte character
 * starting at 16,383 moves the cut there.
 */
#include "coding_review/bounded_text.hpp"

#include <algorithm>

#include "coding_review/limits.hpp"

namespace velmar::coding_review {

BoundedText bounded_text(std::string_view text) {
  std::size_t n = std::min(text.size(), kTextPerSide);
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return {std::string(text.substr(0, n)), n < text.size()};
}

}  // namespace velmar::coding_review
