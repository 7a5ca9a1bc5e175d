#pragma once
// The Unicode rules both searches share: full lower-case mapping in the root
// locale (final sigma included) and trimming of White_Space characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace velmar::search {

bool is_ascii(std::string_view text);
// Lower-cases ASCII letters only.
std::string lower_ascii(std::string_view text);
void lower_ascii_in_place(std::string& text);
// Full, locale-independent lower-case mapping of valid UTF-8.
std::string lower_unicode(std::string_view text);
// The same with every final sigma (U+03C2) folded to sigma (U+03C3). In the
// root locale the full mapping looks at the context only to choose between
// the two sigmas, so with that choice folded away it is taken one character
// at a time, several times faster: a search prefilters every file with it.
std::string lower_unicode_folding_sigma(std::string_view text);
// Characters with the White_Space property removed from both ends.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
// Unicode scalar values in valid UTF-8.
std::size_t char_count(std::string_view text);

}  // namespace velmar::search
