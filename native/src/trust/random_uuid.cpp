/*
 * Draws 16 random bytes, then overwrites six bits: 0xab in byte 6 becomes 0x4b.
 */
#include "trust/random_uuid.hpp"

#include <sodium.h>

namespace velmar::trust {

Uuid random_uuid_v4() {
  Uuid id{};
  randombytes_buf(id.data(), id.size());
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
  return id;
}

}  // namespace velmar::trust
