#pragma once
// The PIN that unlocks locked files, and its record in the keyring: a salted
// scrypt hash plus the counters of wrong PINs and lockouts, which the unlock
// session interprets. The PIN is a gate for the interface, not the key: the
// identity stays in the keyring either way.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "locked/secret_store.hpp"
#include "age/wiped_bytes.hpp"

namespace velmar::locked {

inline constexpr std::size_t kPinMinDigits = 4;
inline constexpr std::size_t kPinMaxDigits = 8;

struct PinRecord {
  std::uint8_t version = 1;
  std::string salt;  // Base64 (padded) of 16 random bytes
  std::string hash;  // Base64 (padded) of the 32-byte scrypt output
  std::uint8_t length = 0;
  std::uint32_t failures = 0;
  std::uint64_t lockout_until_ms = 0;  // wall clock; 0 for none
  bool requires_owner_auth = false;
};

// 4 to 8 ASCII digits and nothing else.
bool is_valid_pin(std::string_view pin);
// scrypt with N = 2^15, r = 8, p = 1 into `out`.
Result<Ok, NativeError> pin_hash(std::string_view pin, std::span<const unsigned char> salt, age::WipedArray<32>& out);
// A fresh record for `pin` with a new salt.
Result<PinRecord, NativeError> new_pin_record(std::string_view pin);
// Whether `pin` is the record's PIN, compared in constant time. A PIN that
// breaks the rule never matches; a record whose salt or hash is not Base64
// is an error.
Result<bool, NativeError> pin_matches(const PinRecord& record, std::string_view pin);

// The compact JSON of the record, keys in their fixed order.
std::string encode_pin_record(const PinRecord& record);
// Exactly the seven keys, each once and of its type; none otherwise.
std::optional<PinRecord> decode_pin_record(std::string_view text);

// The record in `store`, none when there is none.
Result<std::optional<PinRecord>, NativeError> read_pin(LockedSecretStore& store);
// Writes the whole record; there is no partial update.
Result<Ok, NativeError> write_pin(LockedSecretStore& store, const PinRecord& record);

}  // namespace velmar::locked
