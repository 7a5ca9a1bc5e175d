#pragma once
// Trimming of characters with the Unicode White_Space property.
#include <string_view>
#include <vector>

namespace velmar {

// `text` (UTF-8) without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// The non-empty runs of `text` (UTF-8) between White_Space characters.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace velmar
