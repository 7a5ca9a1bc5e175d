/*
 * Makes, reads and writes X25519 key pairs, and seals a file key to a recipient so that the
 * matching identity can open it again. generate and from_secret fill the 32 secret bytes and then
 * derive the recipient; from_text goes through from_secret. wrap_file_key and unwrap are two
 * halves of one exchange: each reaches the same shared secret from its own private half and the
 * other's public half, and wrap_key turns that into the sealing key. The salt, info text and nonce
 * must therefore stay the same on both sides, or stanzas sealed earlier no longer open.
 */
#include "age/x25519_identity.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "age/base64.hpp"
#include "age/bech32.hpp"
#include "age/hkdf.hpp"

namespace velmar::age {
namespace {

constexpr std::string_view kIdentityHrp = "AGE-SECRET-KEY-";
constexpr std::string_view kRecipientHrp = "age";
constexpr std::string_view kStanzaType = "X25519";
constexpr std::string_view kWrapInfo = "age-encryption.org/v1/X25519";
// A fixed nonce works here because wrap_file_key draws a new ephemeral key for each stanza, so a
// wrapping key seals a single message.
constexpr unsigned char kZeroNonce[crypto_aead_chacha20poly1305_IETF_NPUBBYTES] = {};

// The key that wraps the file key: HKDF of the shared secret, salted with the
// ephemeral share and the recipient.
void wrap_key(const WipedArray<32>& shared, const X25519Recipient& share, const X25519Recipient& recipient,
              WipedArray<32>& key) {
  // The share takes bytes 0 to 31 and the recipient 32 to 63; in another order the derived key
  // differs and unwrap finds no match.
  std::array<unsigned char, 64> salt;
  std::copy(share.begin(), share.end(), salt.begin());
  std::copy(recipient.begin(), recipient.end(), salt.begin() + 32);
  hkdf_sha256(shared.bytes, salt, kWrapInfo, key.bytes);
}

}  // namespace

X25519Identity X25519Identity::generate() {
  X25519Identity identity;
  randombytes_buf(identity.secret_->data(), 32);
  identity.derive_recipient();
  return identity;
}

std::optional<X25519Identity> X25519Identity::from_secret(std::string_view secret) {
  if (secret.size() != 32) return std::nullopt;
  X25519Identity identity;
  std::copy(secret.begin(), secret.end(), identity.secret_->bytes.begin());
  identity.derive_recipient();
  return identity;
}

std::optional<X25519Identity> X25519Identity::from_text(std::string_view text) {
  auto decoded = bech32_decode(text);
  if (!decoded) return std::nullopt;
  std::optional<X25519Identity> identity;
  // A wrong prefix leaves `identity` empty instead of returning here, so the decoded bytes are
  // still wiped below.
  if (decoded->hrp == kIdentityHrp)
    identity = from_secret({reinterpret_cast<const char*>(decoded->bytes.data()), decoded->bytes.size()});
  sodium_memzero(decoded->bytes.data(), decoded->bytes.size());
  return identity;
}

WipedBytes X25519Identity::text() const {
  std::string text = bech32_encode("age-secret-key-", secret_->bytes);
  WipedBytes out(text.size());
  // Encoded in lower case and then raised as a whole, since the Bech32 checksum is computed over
  // the lower-case prefix. The 32 bytes become 52 characters, so the text is 15 + 1 + 52 + 6 = 74
  // long.
  std::transform(text.begin(), text.end(), out.data(), [](unsigned char c) { return std::toupper(c); });
  out.resize(text.size());
  sodium_memzero(text.data(), text.size());
  return out;
}

void X25519Identity::derive_recipient() { crypto_scalarmult_base(recipient_.data(), secret_->data()); }

X25519Identity::Unwrap X25519Identity::unwrap(const Stanza& stanza, FileKey& key) const {
  if (stanza.type != kStanzaType) return Unwrap::NoMatch;
  if (stanza.args.size() != 1) return Unwrap::Invalid;
  const auto share_bytes = decode_base64_raw(stanza.args[0]);
  if (!share_bytes || share_bytes->size() != 32 ||
      stanza.body.size() != key.size() + crypto_aead_chacha20poly1305_IETF_ABYTES)
    return Unwrap::Invalid;
  X25519Recipient share;
  std::copy(share_bytes->begin(), share_bytes->end(), share.begin());
  WipedArray<32> shared;
  // libsodium refuses a share that yields the all-zero secret.
  if (crypto_scalarmult(shared.data(), secret_->data(), share.data()) != 0) return Unwrap::Invalid;
  WipedArray<32> wrapping;
  wrap_key(shared, share, recipient_, wrapping);
  // A tag that fails under this key is what a stanza for another X25519 recipient looks like, so
  // it counts as no match, not as invalid.
  if (crypto_aead_chacha20poly1305_ietf_decrypt(key.data(), nullptr, nullptr, stanza.body.data(), stanza.body.size(),
                                                nullptr, 0, kZeroNonce, wrapping.data()) != 0)
    return Unwrap::NoMatch;
  return Unwrap::Match;
}

std::string recipient_text(const X25519Recipient& recipient) { return bech32_encode(kRecipientHrp, recipient); }

std::optional<X25519Recipient> recipient_from_text(std::string_view text) {
  const auto decoded = bech32_decode(text);
  if (!decoded || decoded->hrp != kRecipientHrp || decoded->bytes.size() != 32) return std::nullopt;
  X25519Recipient recipient;
  std::copy(decoded->bytes.begin(), decoded->bytes.end(), recipient.begin());
  return recipient;
}

std::optional<Stanza> wrap_file_key(const FileKey& key, const X25519Recipient& recipient) {
  WipedArray<32> ephemeral;
  randombytes_buf(ephemeral.data(), ephemeral.size());
  X25519Recipient share;
  crypto_scalarmult_base(share.data(), ephemeral.data());
  WipedArray<32> shared;
  if (crypto_scalarmult(shared.data(), ephemeral.data(), recipient.data()) != 0) return std::nullopt;
  WipedArray<32> wrapping;
  wrap_key(shared, share, recipient, wrapping);
  // The share travels as the one argument because unwrap needs it to reach the same secret. The
  // body is the 16-byte key plus a 16-byte tag, 32 bytes in all.
  Stanza stanza{std::string(kStanzaType), {base64_raw(share)},
                std::vector<unsigned char>(key.size() + crypto_aead_chacha20poly1305_IETF_ABYTES)};
  crypto_aead_chacha20poly1305_ietf_encrypt(stanza.body.data(), nullptr, key.data(), key.size(), nullptr, 0, nullptr,
                                            kZeroNonce, wrapping.data());
  return stanza;
}

}  // namespace velmar::age
