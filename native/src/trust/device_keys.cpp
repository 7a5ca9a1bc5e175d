/*
 * Turns an identity into a fixed-layout record and back, and creates one for a scope that has
 * none. Loading trusts no field by itself: the header is rebuilt from the scope, the checksum
 * recomputed and the public key derived again from the seed. Creation ends by loading what the
 * store holds, so concurrent callers agree on one identity.
 */
#include "trust/device_keys.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace velmar::trust {
namespace {

// Each offset is the end of the field before it: 4 tag bytes, version, environment and two 16-byte
// ids make 38, then 16 for the device gives 54, 32 for the public key 86, and 32 for the seed 118.
// The 32-byte checksum ends at 150.
constexpr std::size_t kHeaderBytes = 38;
constexpr std::size_t kDeviceAt = 38;
constexpr std::size_t kPublicKeyAt = 54;
constexpr std::size_t kSeedAt = 86;
constexpr std::size_t kChecksumAt = 118;

std::array<std::uint8_t, kHeaderBytes> header(const KeyScope& scope) {
  std::array<std::uint8_t, kHeaderBytes> out{};
  std::copy(kDeviceKeyTag.begin(), kDeviceKeyTag.end(), out.begin());
  out[4] = 1;
  out[5] = static_cast<std::uint8_t>(scope.environment());
  std::copy(scope.company().begin(), scope.company().end(), out.begin() + 6);
  std::copy(scope.user().begin(), scope.user().end(), out.begin() + 22);
  return out;
}

Digest checksum(const DeviceKeyRecord& record) {
  return sha256(std::span<const std::uint8_t>(record.bytes().data(), kChecksumAt));
}

// Hyphens go before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 digits; a byte 0x3f
// is written as "3f".
void put_uuid(std::string& out, const Uuid& id) {
  static constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[id[i] >> 4];
    out += digits[id[i] & 0x0f];
  }
}

// Every check of a stored record; the seed copy is wiped inside from_native_seed.
Result<DeviceIdentity, KeyError> open_record(const KeyScope& scope, const DeviceKeyRecord& record) {
  const auto& bytes = record.bytes();
  const auto expected = header(scope);
  // A record made for another company, user or environment differs here and is refused before its
  // seed is copied out.
  if (!std::equal(expected.begin(), expected.end(), bytes.begin())) return fail(KeyError{KeyErrorKind::Invalid});
  const Digest sum = checksum(record);
  if (sodium_memcmp(sum.data(), bytes.data() + kChecksumAt, sum.size()) != 0) return fail(KeyError{KeyErrorKind::Invalid});
  Uuid device{};
  std::copy_n(bytes.begin() + kDeviceAt, device.size(), device.begin());
  Seed seed{};
  std::copy_n(bytes.begin() + kSeedAt, seed.size(), seed.begin());
  // The user comes from the scope and the device from the record; a device id that is not version
  // 4 is refused here.
  auto identity = DeviceIdentity::from_native_seed(scope.user(), device, seed);
  if (!identity) return fail(KeyError{KeyErrorKind::Invalid});
  // Ties the stored public key to the seed, which the checksum alone does not.
  if (!std::equal(identity->public_key().begin(), identity->public_key().end(), bytes.begin() + kPublicKeyAt))
    return fail(KeyError{KeyErrorKind::Invalid});
  return std::move(*identity);
}

}  // namespace

DeviceKeyRecord::~DeviceKeyRecord() { sodium_memzero(bytes_.data(), bytes_.size()); }

// Moving an array only copies it, so the source has to be wiped by hand.
DeviceKeyRecord::DeviceKeyRecord(DeviceKeyRecord&& other) noexcept : bytes_(other.bytes_) {
  sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

DeviceKeyRecord& DeviceKeyRecord::operator=(DeviceKeyRecord&& other) noexcept {
  // Without this test a self-assignment would wipe the record it is meant to keep.
  if (this != &other) {
    bytes_ = other.bytes_;
    sodium_memzero(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}

DeviceKeyRecord device_key_record(const KeyScope& scope, const DeviceIdentity& identity) {
  DeviceKeyRecord record;
  auto& bytes = record.bytes();
  const auto head = header(scope);
  std::copy(head.begin(), head.end(), bytes.begin());
  std::copy(identity.device().begin(), identity.device().end(), bytes.begin() + kDeviceAt);
  std::copy(identity.public_key().begin(), identity.public_key().end(), bytes.begin() + kPublicKeyAt);
  const auto seed = identity.signing_key().seed();
  std::copy(seed.begin(), seed.end(), bytes.begin() + kSeedAt);
  // Comes last, since the checksum covers every field written above, the seed included.
  const Digest sum = checksum(record);
  std::copy(sum.begin(), sum.end(), bytes.begin() + kChecksumAt);
  return record;
}

std::string device_key_account(const KeyScope& scope) {
  std::string out = "chat-device-v1-production-";
  put_uuid(out, scope.company());
  out += '-';
  put_uuid(out, scope.user());
  return out;
}

Result<std::optional<DeviceIdentity>, KeyError> DeviceKeys::load(const KeyScope& scope) const {
  VELMAR_TRY(auto stored, store_->read(scope));
  if (!stored) return std::optional<DeviceIdentity>();
  VELMAR_TRY(auto identity, open_record(scope, *stored));
  return std::optional<DeviceIdentity>(std::move(identity));
}

// If two callers both find nothing, one insert adds its record and the other leaves it in place;
// the final load gives both the same identity. That is why the answer of insert is checked for
// errors only.
Result<DeviceIdentity, KeyError> DeviceKeys::prepare(const KeyScope& scope) const {
  {
    // A failed load returns here, so a new identity is made only when the store reports no record.
    VELMAR_TRY(auto stored, load(scope));
    if (stored) return std::move(*stored);
  }
  {
    auto fresh = DeviceIdentity::ephemeral(scope.user());
    if (!fresh) return fail(KeyError{KeyErrorKind::Access});
    const DeviceKeyRecord record = device_key_record(scope, *fresh);
    VELMAR_TRY_VOID(store_->insert(scope, record));
  }
  // Added or found: the stored one is the identity, so a writer that got
  // there first wins and the new one is dropped.
  VELMAR_TRY(auto stored, load(scope));
  // The record should exist by now, so finding none is an access failure, not an empty answer.
  if (!stored) return fail(KeyError{KeyErrorKind::Access});
  return std::move(*stored);
}

}  // namespace velmar::trust
