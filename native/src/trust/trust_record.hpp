#pragma once
// The trust record: one canonical byte string holding the local device's
// ledger of verified device pairs, chained to the record it replaces by that
// record's SHA-256 and closed by a SHA-256 of every byte before it.
//
// Layout, integers big-endian: "VLCT", version 1, environment, company, user,
// device, device public key (the 86-byte header); record id, revision,
// previous digest, pair count, retained count; 81-byte pair entries and
// 25-byte retained entries in ascending key order; the checksum.
#include <cstddef>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "support/result.hpp"
#include "trust/chat_error.hpp"
#include "trust/trust_types.hpp"

namespace velmar::trust {

inline constexpr std::size_t record_header_bytes = 86;
inline constexpr std::size_t pair_entry_bytes = 81;
inline constexpr std::size_t retained_entry_bytes = 25;
inline constexpr std::size_t max_pairs = 64;
inline constexpr std::size_t max_retained = 128;
inline constexpr std::size_t max_record_bytes = 16384;

constexpr std::size_t record_length(std::size_t pairs, std::size_t retained) {
  return 178 + pair_entry_bytes * pairs + retained_entry_bytes * retained;
}

struct DecodedRecord {
  Ledger ledger;
  Uuid record_id{};
  std::uint64_t revision = 0;
  Digest previous{};
};

// The 86 bytes every record of `scope` opens with.
std::array<std::uint8_t, record_header_bytes> record_header(const LocalTrustScope& scope);

// The record of `ledger` owned by `scope`. The previous digest is the digest
// of the record this one replaces, all zero exactly at revision 1.
Result<std::vector<std::uint8_t>, ChatError> encode(const LocalTrustScope& scope, const Uuid& record_id,
                                                    std::uint64_t revision, const Digest& previous,
                                                    const Ledger& ledger);

// Accepts only a record of this scope that re-encodes to the same bytes.
Result<DecodedRecord, ChatError> decode(const LocalTrustScope& scope, std::span<const std::uint8_t> record);

// The chain link and compare value of a record: its SHA-256.
Digest digest(std::span<const std::uint8_t> record);

}  // namespace velmar::trust
