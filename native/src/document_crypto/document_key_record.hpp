#pragma once
// A device's document keys as they are kept: one 286-byte record "VLDK" per
// scope (environment, company, user, physical device) holding the age
// identity and recipient texts, the Ed25519 public key and seed, and a
// tagged SHA-256 checksum. Reading it checks every field against the scope
// and the keys against each other before anything is believed.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "age/wiped_bytes.hpp"
#include "document_crypto/document_keys.hpp"
#include "support/result.hpp"

namespace velmar::document_crypto {

inline constexpr std::size_t kKeyRecordBytes = 286;
// The checksum covers every byte before it.
inline constexpr std::size_t kKeyRecordChecked = 254;

// The failures of key storage; they carry no text.
enum class DocumentKeyFailure {
  Unavailable,  // the keyring or the random source failed, or a record vanished
  Invalid,      // a scope, record or key is not acceptable
};

inline constexpr std::uint8_t kStaging = 0, kProduction = 1;

class DocumentKeyScope {
 public:
  // Invalid unless the three ids are version 4 with the RFC 4122 variant.
  // The environment byte is not checked here.
  static Result<DocumentKeyScope, DocumentKeyFailure> make(std::uint8_t environment, const Uuid& company_id,
                                                           const Uuid& user_id, const Uuid& device_id);

  std::uint8_t environment() const { return environment_; }
  const Uuid& company_id() const { return company_id_; }
  const Uuid& user_id() const { return user_id_; }
  const Uuid& device_id() const { return device_id_; }
  // "production" or "staging".
  std::string_view environment_name() const;
  // The environment name, then the company, user and device ids in
  // lower-case hyphenated form, joined by "-".
  std::string account_suffix() const;

  bool operator==(const DocumentKeyScope&) const = default;

 private:
  DocumentKeyScope() = default;
  std::uint8_t environment_ = 0;
  Uuid company_id_{}, user_id_{}, device_id_{};
};

// Where a production scope's key record is filed.
std::string document_key_account(const DocumentKeyScope& scope);

using KeyRecord = age::WipedArray<kKeyRecordBytes>;

// SHA-256 of the record's checksum tag and `checked` (the first 254 bytes).
Digest key_record_checksum(std::span<const unsigned char> checked);

// The record of the keys `identity` and `seed` in `scope`; Invalid when the
// identity's or recipient's text is not of its standard length.
Result<std::unique_ptr<KeyRecord>, DocumentKeyFailure> encode_key_record(const DocumentKeyScope& scope,
                                                                          const age::X25519Identity& identity,
                                                                          std::span<const unsigned char, 32> seed);

// The keys of a stored record, every check passed; any refusal is Invalid.
Result<DocumentSecret, DocumentKeyFailure> decode_key_record(const DocumentKeyScope& scope, std::string_view bytes);

}  // namespace velmar::document_crypto
