#pragma once
// A device's document trust ledger: the document cards its user approved on
// this device (its own and the ones compared with other devices), each with
// an expiry and an active or retired state, and at most one offline
// recovery recipient. Kept as one checksummed, hash-chained binary record
// "VLDT" for one scope and local card, which is read back only when every
// field checks and it re-encodes to exactly the same bytes.
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "document_crypto/document_card.hpp"
#include "document_crypto/document_key_record.hpp"
#include "support/result.hpp"

namespace velmar::document_crypto {

// The failure of every ledger operation.
enum class TrustFailure : std::uint8_t {
  Unavailable = 0,  // keyring, lock file or state unusable; a required item missing
  Invalid = 1,      // malformed or unverifiable input or stored data; a staging scope on the keyring
  Changed = 2,      // the stored ledger is not the one the caller expected
  NotAllowed = 3,   // the ledger's contents or the company's members do not permit the change
  Expired = 4,      // a time rule fails
  LimitReached = 5, // a size or count limit
};

inline constexpr std::size_t kLedgerMinBytes = 398, kLedgerMaxBytes = 32'768, kLedgerMaxEntries = 100;
inline constexpr std::size_t kLedgerPrefixBytes = 86, kLedgerMarkerBytes = 107;

enum class PinState : std::uint8_t { Active = 0, Retired = 1 };

// One approved card. Retired pins stay, so their device, recipient and key
// stay blocked.
struct Pin {
  DocumentCard card;
  std::uint64_t expires_ms = 0;  // never 0
  PinState state = PinState::Active;
  bool operator==(const Pin&) const = default;
};

// Entries are ordered bytewise by user id, then device id.
struct PinKey {
  Uuid user_id{};
  Uuid device_id{};
  auto operator<=>(const PinKey&) const = default;
};

struct RecoveryPin {
  std::string recipient;  // an age X25519 recipient text, 62 characters
  std::uint64_t expires_ms = 0;
  bool operator==(const RecoveryPin&) const = default;
};

struct Ledger {
  std::optional<RecoveryPin> recovery;
  Uuid id{};                  // version 4, fixed for the ledger's life
  std::uint64_t revision = 0; // 0 while never stored
  Digest previous{};          // SHA-256 of the record before, zero at revision 1
  std::map<PinKey, Pin> entries;

  // Nothing stored yet: a new random id, revision 0, no entries.
  static Ledger fresh();
  // The local device is approved: its entry holds exactly `local_card`,
  // active and unexpired at `now`; otherwise NotAllowed.
  Result<Ok, TrustFailure> local(const DocumentCard& local_card, std::uint64_t now) const;
  bool operator==(const Ledger&) const = default;
};

using LedgerPrefix = std::array<unsigned char, kLedgerPrefixBytes>;
using LedgerMarker = std::array<unsigned char, kLedgerMarkerBytes>;

Digest ledger_hash(std::string_view bytes);
// SHA-256 of the ledger's checksum tag followed by `bytes`.
Digest ledger_checksum(std::string_view bytes);
// Magic, version, the scope and the SHA-256 of the local card's bytes.
LedgerPrefix ledger_prefix(const DocumentKeyScope& scope, const CardBytes& local_card);
// Invalid when the ledger cannot be stored as it is; LimitReached past 32 KiB.
Result<std::string, TrustFailure> encode_ledger(const DocumentKeyScope& scope, const CardBytes& local_card,
                                                const Ledger& ledger);
Result<Ledger, TrustFailure> decode_ledger(const DocumentKeyScope& scope, const CardBytes& local_card,
                                           std::string_view record);
// The initialization marker "VLDI" of the ledger `id`.
LedgerMarker ledger_marker(const DocumentKeyScope& scope, const CardBytes& local_card, const Uuid& id);

}  // namespace velmar::document_crypto
