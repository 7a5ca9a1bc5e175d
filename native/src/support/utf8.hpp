#pragma once
// UTF-8 checks shared by the path rules, the text reader and the error
// record.
#include <string>
#include <string_view>

namespace velmar {

bool is_valid_utf8(std::string_view bytes);

// Each invalid sequence replaced by U+FFFD (maximal subparts, as the
// Unicode standard recommends).
std::string lossy_utf8(std::string_view bytes);

}  // namespace velmar
