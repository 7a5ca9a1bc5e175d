/*
 * Makes, checks, writes and reads the card of one device. A card built from the local identity and
 * one read from bytes both end in validate(), and encode() runs it again because the fields are
 * public and may have changed since. Decoding goes from size to JSON syntax to shape to the single
 * values; an oversized input gives LimitReached, all else that is refused gives InvalidKey.
 */
#include "trust/verification_card.hpp"

#include <sodium.h>

#include <array>
#include <optional>

#include "support/strict_json.hpp"
#include "support/uuid_text.hpp"
#include "trust/account_directory.hpp"
#include "trust/ed25519.hpp"
#include "trust/uuid_forms.hpp"

namespace velmar::trust {
namespace {

constexpr ChatError kCardInvalid{ChatErrorKind::InvalidKey};
constexpr int kCardKeyVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
// 32 bytes are 256 bits: at 6 bits a character that is 42 full characters and 4 bits over, so 43
// without padding.
constexpr std::size_t kCardKeyTextSize = 43;
// The order here is also the order of the array form and of the names bound in decode(), so a
// change to one must be made in the others.
constexpr std::array<std::string_view, 6> kCardKeys = {"version", "environment", "company", "user", "device", "key"};

// The encoded length macro counts the terminating zero that sodium_bin2base64 writes, so the
// buffer can be returned as a C string.
std::string key_text(const PublicKey& key) {
  char text[sodium_base64_ENCODED_LEN(32, kCardKeyVariant)];
  sodium_bin2base64(text, sizeof text, key.data(), key.size(), kCardKeyVariant);
  return text;
}

// Exactly 43 URL-safe characters that decode to 32 bytes and encode back
// to the same text, so no padding, other alphabet or stray bits get in.
std::optional<PublicKey> key_from_text(std::string_view text) {
  if (text.size() != kCardKeyTextSize) return std::nullopt;
  PublicKey key{};
  std::size_t written = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character without reporting
  // failure, so `end` has to be compared with the end of the text.
  if (sodium_base642bin(key.data(), key.size(), text.data(), text.size(), nullptr, &written, &end, kCardKeyVariant) != 0 ||
      written != key.size() || end != text.data() + text.size() || key_text(key) != text)
    return std::nullopt;
  return key;
}

// The six values in the writer's order, from either form.
std::optional<std::array<const Json*, 6>> values_of(const Json& json) {
  // The pointers refer into `json`, which must outlive them.
  std::array<const Json*, 6> values{};
  if (json.is_array()) {
    if (json.size() != kCardKeys.size()) return std::nullopt;
    for (std::size_t i = 0; i < kCardKeys.size(); ++i) values[i] = &json[i];
    return values;
  }
  // Six members and six names found together rule out an unknown member.
  if (!json.is_object() || json.size() != kCardKeys.size()) return std::nullopt;
  for (std::size_t i = 0; i < kCardKeys.size(); ++i) {
    const auto found = json.find(kCardKeys[i]);
    if (found == json.end()) return std::nullopt;
    values[i] = &*found;
  }
  return values;
}

std::optional<Uuid> uuid_of(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parse_uuid_text(value.get_ref<const std::string&>(), UrnPrefix::either_case);
}

}  // namespace

Result<VerificationCard, ChatError> VerificationCard::from_native_identity(const KeyScope& scope,
                                                                           const DeviceIdentity& identity) {
  if (identity.user() != scope.user()) return fail(kCardInvalid);
  // Filled by position: company, user and device share one type, so a swap would still compile.
  VerificationCard card{scope.environment(), scope.company(), identity.user(), identity.device(),
                        identity.public_key()};
  VELMAR_TRY_VOID(card.validate());
  return card;
}

// parse_uuid_text() lets any UUID version through; other versions than 4 are refused here.
Result<Ok, ChatError> VerificationCard::validate() const {
  if (!is_uuid_v4(company) || !is_uuid_v4(user) || !is_uuid_v4(device) || !valid_key(key)) return fail(kCardInvalid);
  return Ok{};
}

Result<std::string, ChatError> VerificationCard::encode() const {
  VELMAR_TRY_VOID(validate());
  std::string out = "{\"version\":1,\"environment\":\"";
  out += environment_text(environment);
  // Each round closes the quote of the value before it and leaves its own open. The text before
  // the loop must therefore end inside a string, and the key part after it closes the last id.
  for (const auto& [name, id] : {std::pair{"company", &company}, {"user", &user}, {"device", &device}})
    out += std::string("\",\"") + name + "\":\"" + uuid_text(*id);
  out += "\",\"key\":\"" + key_text(key) + "\"}";
  if (out.size() > kMaxCardBytes) return fail(ChatError{ChatErrorKind::LimitReached});
  return out;
}

Result<VerificationCard, ChatError> VerificationCard::decode(std::string_view bytes) {
  // Checked before parsing, so the size of the input bounds the parser's work.
  if (bytes.size() > kMaxCardBytes) return fail(ChatError{ChatErrorKind::LimitReached});
  auto json = parse_strict_json(bytes);
  if (!json) return fail(kCardInvalid);
  const auto values = values_of(*json);
  if (!values) return fail(kCardInvalid);
  const auto& [version, environment, company, user, device, key] = *values;
  if (json_unsigned(*version, 0xff) != 1 || !key->is_string() || key->get_ref<const std::string&>().size() != kCardKeyTextSize)
    return fail(kCardInvalid);
  const auto public_key = key_from_text(key->get_ref<const std::string&>());
  const auto environment_value =
      environment->is_string() ? environment_from_text(environment->get_ref<const std::string&>()) : std::nullopt;
  const auto company_id = uuid_of(*company);
  const auto user_id = uuid_of(*user);
  const auto device_id = uuid_of(*device);
  // None of the optionals may be dereferenced before this test.
  if (!public_key || !environment_value || !company_id || !user_id || !device_id) return fail(kCardInvalid);
  VerificationCard card{*environment_value, *company_id, *user_id, *device_id, *public_key};
  VELMAR_TRY_VOID(card.validate());
  return card;
}

}  // namespace velmar::trust
