#pragma once
// The wall clock every "now" of the chat trust core reads.
#include <chrono>
#include <cstdint>

namespace velmar::trust::peer {

// Whole milliseconds since 1970-01-01 00:00 UTC, rounded down; 0 before
// 1970. The system clock's signed 64-bit count always fits.
std::uint64_t now_ms();

// The same count for a given reading, so the edges can be shown.
std::uint64_t unix_ms(std::chrono::system_clock::time_point at);

}  // namespace velmar::trust::peer
