/*
 * Makes, checks, encodes and stores the PIN record. A new PIN is hashed with a random salt, and
 * both go into the record as padded Base64. Matching decodes them again and repeats the hash over
 * the PIN offered. The JSON codec sits between the record and the secret store, so a load passes
 * through the strict decoder and a save replaces the whole text. Failure and lockout fields are
 * carried here but never acted on.
 */
#include "locked/pin_record.hpp"

#include <sodium.h>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "age/base64.hpp"
#include "support/json.hpp"
#include "support/json_bounded.hpp"
#include "support/platform_words.hpp"

namespace velmar::locked {
namespace {

// With r = 8 this costs about 128 * 32768 * 8 bytes, or 32 MiB, for each hash. The record does not
// carry the cost numbers, so changing one makes every stored hash stop matching.
constexpr unsigned long long kScryptN = 1ull << 15;
constexpr unsigned kScryptR = 8;
constexpr unsigned kScryptP = 1;
constexpr std::size_t kSaltSize = 16;

NativeError unreadable() {
  return NativeError::invalid("The locked-files PIN record in the " + platform_words::kKeyring + " is unreadable");
}

std::string base64_padded(std::span<const unsigned char> bytes) {
  std::string out;
  age::append_base64_padded(out, bytes);
  return out;
}

std::optional<std::vector<unsigned char>> decode_padded(std::string_view text) {
  std::vector<unsigned char> out;
  if (!age::append_decoded_base64_padded(out, text)) return std::nullopt;
  return out;
}

// Refuses negative, fractional and non-numeric values, and checks the range before narrowing: for
// an 8-bit field 255 is taken, while 256 is refused instead of wrapping to 0.
template <class T>
bool read_unsigned(const Json& value, T& out) {
  if (!value.is_number_unsigned()) return false;
  const auto n = value.get<std::uint64_t>();
  if (n > std::numeric_limits<T>::max()) return false;
  out = static_cast<T>(n);
  return true;
}

}  // namespace

bool is_valid_pin(std::string_view pin) {
  return pin.size() >= kPinMinDigits && pin.size() <= kPinMaxDigits &&
         std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Result<Ok, NativeError> pin_hash(std::string_view pin, std::span<const unsigned char> salt, age::WipedArray<32>& out) {
  if (crypto_pwhash_scryptsalsa208sha256_ll(reinterpret_cast<const std::uint8_t*>(pin.data()), pin.size(), salt.data(),
                                            salt.size(), kScryptN, kScryptR, kScryptP, out.data(), out.size()) != 0)
    return fail(NativeError::invalid("Could not hash the PIN"));
  return Ok{};
}

Result<PinRecord, NativeError> new_pin_record(std::string_view pin) {
  if (!is_valid_pin(pin))
    return fail(NativeError::invalid("A PIN is " + std::to_string(kPinMinDigits) + " to " +
                                     std::to_string(kPinMaxDigits) + " digits"));
  std::array<unsigned char, kSaltSize> salt;
  randombytes_buf(salt.data(), salt.size());
  age::WipedArray<32> hash;
  VELMAR_TRY_VOID(pin_hash(pin, salt, hash));
  // The counters keep their defaults, so a new PIN starts with no failures, no lockout and no
  // demand for an owner check.
  PinRecord record;
  record.salt = base64_padded(salt);
  record.hash = base64_padded(hash.bytes);
  record.length = static_cast<std::uint8_t>(pin.size());
  return record;
}

Result<bool, NativeError> pin_matches(const PinRecord& record, std::string_view pin) {
  // A malformed PIN is an ordinary mismatch, answered before the costly hash; errors are kept for
  // a broken record or a failed hash.
  if (!is_valid_pin(pin)) return false;
  const auto salt = decode_padded(record.salt);
  if (!salt) return fail(unreadable());
  const auto stored = decode_padded(record.hash);
  if (!stored) return fail(unreadable());
  age::WipedArray<32> computed;
  VELMAR_TRY_VOID(pin_hash(pin, *salt, computed));
  // sodium_memcmp compares every byte without an early exit.
  return stored->size() == computed.size() && sodium_memcmp(stored->data(), computed.data(), computed.size()) == 0;
}

std::string encode_pin_record(const PinRecord& record) {
  Json json;
  json["version"] = record.version;
  json["salt"] = record.salt;
  json["hash"] = record.hash;
  json["length"] = record.length;
  json["failures"] = record.failures;
  json["lockoutUntilMs"] = record.lockout_until_ms;
  json["requiresOwnerAuth"] = record.requires_owner_auth;
  return json.dump();
}

std::optional<PinRecord> decode_pin_record(std::string_view text) {
  std::set<std::string> keys;
  bool repeated = false;
  int depth = 0;
  // A parsed object keeps one value per name, so a repeated key can only be noticed while parsing.
  // Depth 1 is the outermost object; keys nested deeper are not counted.
  const auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) ++depth;
    if (event == Json::parse_event_t::object_end) --depth;
    if (event == Json::parse_event_t::key && depth == 1 && !keys.insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  const Json json = parse_bounded<Json>(text, watch);
  // Exactly seven members here, together with the seven names found below, leaves no room for an
  // unknown key.
  if (repeated || !json.is_object() || json.size() != 7) return std::nullopt;
  PinRecord record;
  for (const char* key : {"version", "salt", "hash", "length", "failures", "lockoutUntilMs", "requiresOwnerAuth"})
    if (!json.contains(key)) return std::nullopt;
  if (!read_unsigned(json.at("version"), record.version) || !json.at("salt").is_string() ||
      !json.at("hash").is_string() || !read_unsigned(json.at("length"), record.length) ||
      !read_unsigned(json.at("failures"), record.failures) ||
      !read_unsigned(json.at("lockoutUntilMs"), record.lockout_until_ms) || !json.at("requiresOwnerAuth").is_boolean())
    return std::nullopt;
  record.salt = json.at("salt").get<std::string>();
  record.hash = json.at("hash").get<std::string>();
  record.requires_owner_auth = json.at("requiresOwnerAuth").get<bool>();
  return record;
}

Result<std::optional<PinRecord>, NativeError> read_pin(LockedSecretStore& store) {
  VELMAR_TRY(auto text, store.load(LockedSecret::PinRecord));
  // No item is a normal answer, while an undecodable one is an error, so a damaged record never
  // passes for "no PIN set".
  if (!text) return std::optional<PinRecord>();
  auto record = decode_pin_record(text->view());
  if (!record) return fail(unreadable());
  return record;
}

Result<Ok, NativeError> write_pin(LockedSecretStore& store, const PinRecord& record) {
  std::string text;
  // Dumping throws when a string is not valid UTF-8; that becomes an ordinary error and nothing is
  // stored.
  try {
    text = encode_pin_record(record);
  } catch (const Json::exception&) {
    return fail(NativeError::invalid("Could not encode the PIN record"));
  }
  return store.store(LockedSecret::PinRecord, text, StoreMode::Replace);
}

}  // namespace velmar::locked
