/*
 * Builds identities from a given seed or from fresh random bytes; the random path ends in the
 * seeded one, so both share its id checks and its wiping of the seed.
 */
#include "trust/device_identity.hpp"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>

namespace velmar::trust {
namespace {

// getentropy serves at most 256 bytes a call; both draws here are smaller.
bool draw(std::span<std::uint8_t> out) {
  static_assert(sizeof(Seed) <= 256);
  return ::getentropy(out.data(), out.size()) == 0;
}

}  // namespace

Result<DeviceIdentity, ChatError> DeviceIdentity::from_native_seed(const Uuid& user, const Uuid& device, Seed& seed) {
  auto key = is_uuid_v4(user) && is_uuid_v4(device) ? SigningKey::from_seed(seed) : std::nullopt;
  // Wiped before the result is looked at, so the refusal path clears the seed too.
  sodium_memzero(seed.data(), seed.size());
  if (!key) return fail(ChatError{ChatErrorKind::InvalidKey});
  return DeviceIdentity(user, device, std::move(*key));
}

Result<DeviceIdentity, ChatError> DeviceIdentity::ephemeral(const Uuid& user) {
  if (!is_uuid_v4(user)) return fail(ChatError{ChatErrorKind::InvalidKey});
  Uuid device{};
  Seed seed{};
  if (!draw(device) || !draw(seed)) {
    sodium_memzero(seed.data(), seed.size());
    return fail(ChatError{ChatErrorKind::InvalidKey});
  }
  // Sets the version and variant bits that a random id lacks, as from_native_seed refuses other
  // ids: 0xa7 becomes 0x47, and below 0x12 becomes 0x92.
  device[6] = static_cast<std::uint8_t>((device[6] & 0x0f) | 0x40);
  device[8] = static_cast<std::uint8_t>((device[8] & 0x3f) | 0x80);
  return from_native_seed(user, device, seed);
}

}  // namespace velmar::trust
