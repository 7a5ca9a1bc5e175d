#include "trust/now_ms.hpp"

#include <limits>

namespace velmar::trust::peer {

std::uint64_t unix_ms(std::chrono::system_clock::time_point at) {
  const auto since = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
  if (since < 0) return 0;
  // system_clock counts in a signed 64-bit type, so every non-negative count fits.
  return static_cast<std::uint64_t>(since);
}

std::uint64_t now_ms() { return unix_ms(std::chrono::system_clock::now()); }

}  // namespace velmar::trust::peer
