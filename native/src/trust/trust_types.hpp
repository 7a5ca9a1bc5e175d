#pragma once
// The values a trust record is made of: ids, keys, the pair key of a verified
// device, its entry, and the two tables of the ledger.
#include <array>
#include <compare>
#include <cstdint>
#include <map>

namespace velmar::trust {

// One byte on the wire and in every key.
enum class Environment : std::uint8_t { staging = 0, production = 1 };

using Uuid = std::array<std::uint8_t, 16>;
using PublicKey = std::array<std::uint8_t, 32>;
using Digest = std::array<std::uint8_t, 32>;

// Version 4 with the RFC 4122 variant: high nibble of byte 6 is 4, the two
// high bits of byte 8 are 10.
constexpr bool is_uuid_v4(const Uuid& id) { return (id[6] >> 4) == 4 && (id[8] >> 6) == 2; }

// The key of one verified device. Ordered field by field, the ids as
// unsigned byte strings.
struct TrustScope {
  Environment environment = Environment::production;
  Uuid company{};
  Uuid user{};
  Uuid device{};

  auto operator<=>(const TrustScope&) const = default;
};

struct PairEntry {
  PublicKey public_key{};
  std::uint64_t generation = 0;  // never 0
  std::uint64_t expires_at = 0;  // Unix milliseconds, never 0
  TrustScope identity;           // equal to the key it is stored under
  bool revoked = false;

  bool operator==(const PairEntry&) const = default;
};

// Entries the ledger carries from record to record without reading them.
struct RetainedKey {
  Environment environment = Environment::production;
  Uuid company{};
  Uuid id{};
  std::uint8_t kind = 0;  // 0 or 1

  auto operator<=>(const RetainedKey&) const = default;
};

struct Ledger {
  std::map<TrustScope, PairEntry> pairs;         // at most 64
  std::map<RetainedKey, std::uint64_t> retained;  // stamp, never 0; at most 128

  bool operator==(const Ledger&) const = default;
};

// The owner of a record: the local device in its company, with its key.
struct LocalTrustScope {
  Environment environment = Environment::production;
  Uuid company{};
  Uuid user{};
  Uuid device{};
  PublicKey public_key{};

  TrustScope pair_key() const { return {environment, company, user, device}; }
};

}  // namespace velmar::trust
