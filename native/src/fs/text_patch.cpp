#include "fs/text_patch.hpp"

namespace velmar {

namespace {

// UTF-16 code units of the character a UTF-8 lead byte opens, and its bytes.
struct Width {
  std::size_t bytes;
  std::uint64_t units;
};
Width width_of(unsigned char lead) {
  if (lead < 0x80) return {1, 1};
  if (lead >= 0xF0) return {4, 2};
  if (lead >= 0xE0) return {3, 1};
  return {2, 1};
}

}  // namespace

Result<std::string, NativeError> apply_text_patch(std::string_view base, const TextPatch& patch) {
  if (patch.from > patch.to || patch.to > patch.base_units)
    return fail(NativeError::invalid("The changed stretch lies outside the text"));
  // The byte offsets of `from` and `to`, found in one walk that counts the
  // whole text's units on the way.
  std::size_t from_byte = std::string_view::npos;
  std::size_t to_byte = std::string_view::npos;
  std::uint64_t units = 0;
  std::size_t at = 0;
  for (;;) {
    if (units == patch.from && from_byte == std::string_view::npos) from_byte = at;
    if (units == patch.to && to_byte == std::string_view::npos) to_byte = at;
    if (at >= base.size()) break;
    const Width w = width_of(static_cast<unsigned char>(base[at]));
    // An offset between the two halves of a pair names no place in the bytes.
    if (w.units == 2 && (units + 1 == patch.from || units + 1 == patch.to))
      return fail(NativeError::invalid("The changed stretch splits a character"));
    units += w.units;
    at += w.bytes;
  }
  if (units != patch.base_units || at != base.size())
    return fail(NativeError::invalid("The text on disk is not the one the change was made to"));
  std::string out;
  out.reserve(base.size() - (to_byte - from_byte) + patch.insert.size());
  out.append(base.substr(0, from_byte));
  out.append(patch.insert);
  out.append(base.substr(to_byte));
  return out;
}

}  // namespace velmar
