#pragma once
// The 64-digit codes two devices compare: read from what a person types or
// pastes, shown in groups, and carried as 32 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmar::device_verification_ui {

using CodeBytes = std::array<std::uint8_t, 32>;

// The code as 64 upper-case hex digits. Spaces, tabs, line feeds and carriage
// returns are dropped and a to f raised; anything else, another count of
// digits, invalid UTF-8 or more than 256 UTF-16 units gives none.
std::optional<std::string> comparison_code(std::string_view typed);

// Eight groups of eight: four on the first line, four on the second.
std::string formatted_code(std::string_view code);

// 64 upper-case hex digits, high nibble first.
std::string code_hex(const CodeBytes& code);

// Exactly 64 hex digits of either case; none otherwise.
std::optional<CodeBytes> code_from_hex(std::string_view hex);

// UTF-16 units of valid UTF-8 text.
std::size_t utf16_units(std::string_view valid);

}  // namespace velmar::device_verification_ui
