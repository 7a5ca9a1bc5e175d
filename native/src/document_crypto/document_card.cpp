/*
 * Builds, reads and prints the signed card that carries a device's public document keys. Signing
 * fills a fixed byte layout from the secret's public part and puts the signature over the earlier
 * fields at the end. Reading goes the other way: pasted text is decoded to bytes, then length,
 * header, field values and signature are checked in turn before a card is handed out. The received
 * bytes stay beside the parsed fields, so the text form is made again from exactly what was
 * signed.
 */
#include "document_crypto/document_card.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "support/utf8.hpp"
#include "support/uuid_text.hpp"

namespace velmar::document_crypto {
namespace {

constexpr std::string_view kCardMagic = "VLDC";
constexpr unsigned char kCardVersion = 1;
// The card's own tag, so a card signature is never valid for anything else
// the same key signs.
constexpr std::string_view kCardSignatureTag{"Velmar document card signing v1\0", 32};
// The tag holds its final zero byte only because its length is given; a view made from the bare
// literal would stop before it. The check catches edited wording whose count was not updated.
static_assert(kCardSignatureTag.size() == 32 && kCardSignatureTag.back() == 0);
// Offsets follow from the field sizes: the header and three ids end at 54, the 62-character
// recipient at 116, the 32-byte key at 148, and the 64-byte signature at 212.
constexpr std::size_t kCardRecipientAt = 54, kCardRecipientSize = 62, kCardKeyAt = 116, kCardSignedSize = 148;

// Takes a whole card or just its signed part, because whatever follows byte 148 is cut off.
// Signing and decoding both come through here, so they work on the same bytes.
std::string card_signed_input(std::string_view body) {
  std::string input(kCardSignatureTag);
  input += body.substr(0, kCardSignedSize);
  return input;
}

std::string card_base64url(std::span<const unsigned char> bytes) {
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // 212 card bytes need 283 characters, so the buffer is 284 long until the NUL is dropped.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');  // with the closing NUL
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.pop_back();
  return out;
}

// Only the one text that encodes back to itself: no "=", no "+" or "/", no
// stray characters and no non-zero leftover bits.
std::optional<std::string> decode_card_base64url(std::string_view text) {
  // Three bytes for four characters, plus one for rounding: 283 characters give room for 213
  // bytes, and 212 are written.
  std::string out(text.size() * 3 / 4 + 1, '\0');
  std::size_t written = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium stops at the first foreign character and still reports
  // success, so the end must be compared with the end of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &written, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(written);
  if (card_base64url({reinterpret_cast<const unsigned char*>(out.data()), out.size()}) != text) return std::nullopt;
  return out;
}

template <std::size_t N>
void put_card_field(CardBytes& card, std::size_t at, const std::array<unsigned char, N>& bytes) {
  std::copy(bytes.begin(), bytes.end(), card.begin() + static_cast<std::ptrdiff_t>(at));
}

// Does no bounds check: the caller must have made sure that `at + N` lies within `bytes`.
template <std::size_t N>
std::array<unsigned char, N> take_card_field(std::string_view bytes, std::size_t at) {
  std::array<unsigned char, N> out;
  std::memcpy(out.data(), bytes.data() + at, N);
  return out;
}

}  // namespace

CardBytes DocumentSecret::sign_document_card() const {
  const DocumentPublic keys = public_part();
  CardBytes card{};
  std::copy(kCardMagic.begin(), kCardMagic.end(), card.begin());
  card[4] = kCardVersion;
  card[5] = keys.environment;
  put_card_field(card, 6, keys.company_id);
  put_card_field(card, 22, keys.user_id);
  put_card_field(card, 38, keys.device_id);
  // The recipient text of an X25519 identity is always 62 characters.
  std::copy_n(keys.recipient.begin(), std::min(keys.recipient.size(), kCardRecipientSize), card.begin() + kCardRecipientAt);
  put_card_field(card, kCardKeyAt, keys.signing_key);
  // Must come last, since the signature covers the fields written above. Its own 64 bytes are
  // still zero here, but they are not part of the input.
  put_card_field(card, kCardSignedSize, sign(card_signed_input(as_chars(card))));
  return card;
}

Result<DocumentCard, CardFailure> DocumentCard::decode(std::string_view bytes) {
  const auto invalid = fail(CardFailure::Invalid);
  if (bytes.size() != std::tuple_size_v<CardBytes> || bytes.substr(0, 4) != kCardMagic ||
      static_cast<unsigned char>(bytes[4]) != kCardVersion)
    return invalid;
  DocumentCard card;
  card.keys.environment = static_cast<std::uint8_t>(bytes[5]);
  card.keys.company_id = take_card_field<16>(bytes, 6);
  card.keys.user_id = take_card_field<16>(bytes, 22);
  card.keys.device_id = take_card_field<16>(bytes, 38);
  card.keys.recipient = std::string(bytes.substr(kCardRecipientAt, kCardRecipientSize));
  card.keys.signing_key = take_card_field<32>(bytes, kCardKeyAt);
  // The environment and identifiers are tested by validate, in this order.
  if (!is_valid_utf8(card.keys.recipient) || !card.keys.validate()) return invalid;
  // The key comes from the card itself, so this proves that the card's fields were signed by the
  // holder of that key, not that the key belongs to the named user.
  if (!verify_signature(card.keys.signing_key, card_signed_input(bytes), take_card_field<64>(bytes, kCardSignedSize))) return invalid;
  card.signed_bytes = take_card_field<std::tuple_size_v<CardBytes>>(bytes, 0);
  return card;
}

Result<DocumentCard, CardFailure> DocumentCard::from_wire(std::string_view text) {
  if (!text.starts_with(kCardTextPrefix)) return fail(CardFailure::Text);
  const auto bytes = decode_card_base64url(text.substr(kCardTextPrefix.size()));
  if (!bytes) return fail(CardFailure::Text);
  return decode(*bytes);
}

std::string DocumentCard::wire() const { return std::string(kCardTextPrefix) + card_base64url(signed_bytes); }

std::string DocumentCard::display() const {
  std::string out = "Company: " + uuid_text(keys.company_id);
  out += "\nUser: " + uuid_text(keys.user_id);
  out += "\nPhysical device: " + uuid_text(keys.device_id);
  out += "\nAge recipient: " + keys.recipient;
  out += "\nDocument signing key: " + card_base64url(keys.signing_key);
  out += "\nFull signed card: " + wire();
  return out;
}

}  // namespace velmar::document_crypto
