#pragma once
// UTF-8 checks and encoding shared by the path rules, the text reader, the
// error record and the JSON readers.
#include <cstddef>
#include <string>
#include <string_view>

namespace velmar {

bool is_valid_utf8(std::string_view bytes);

// Each invalid sequence replaced by U+FFFD (maximal subparts, as the
// Unicode standard recommends).
std::string lossy_utf8(std::string_view bytes);

// The scalar value starting at `i` of text already known to be UTF-8;
// moves `i` past it.
char32_t next_scalar(std::string_view valid, std::size_t& i);

// Appends the one- to four-byte form of a scalar value (the caller has
// ruled out surrogates and values past U+10FFFF).
void append_utf8(std::string& out, char32_t c);

}  // namespace velmar
