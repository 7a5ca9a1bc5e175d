#pragma once
// The part of one side of a change that a review shows: at most 16,384
// bytes, cut back to the start of a UTF-8 character.
#include <string>
#include <string_view>

namespace velmar::coding_review {

struct BoundedText {
  std::string text;
  bool truncated = false;
};

// `text` is valid UTF-8.
BoundedText bounded_text(std::string_view text);

}  // namespace velmar::coding_review
