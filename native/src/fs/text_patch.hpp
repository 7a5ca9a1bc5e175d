#pragma once
// A save that sends only what changed: the page names a stretch of the text
// it last saw by UTF-16 offsets (its own string's), and the new text for it.
// The file's whole new text is made here from the bytes on disk.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar {

struct TextPatch {
  // The length, in UTF-16 code units, of the text the page patches: a text
  // that decodes to another length is not the one the page holds.
  std::uint64_t base_units = 0;
  // The stretch replaced, in UTF-16 code units of that text.
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::string insert;
};

// `base` (valid UTF-8) with the stretch replaced; `invalid` when the
// lengths disagree, the stretch is out of order or past the end, or an
// offset falls inside a character.
Result<std::string, NativeError> apply_text_patch(std::string_view base, const TextPatch& patch);

}  // namespace velmar
