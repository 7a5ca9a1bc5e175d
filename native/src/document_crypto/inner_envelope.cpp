/*
 * Turns a shared file's name, content and identifiers into the padded plaintext of a package and
 * back. Writing goes from make through encode_cbor to encode_padded, which adds the magic, the
 * length and the random fill. Reading in decode_padded undoes these steps, then passes the values
 * through make and encode_cbor again, so received data meets the same rules as data written here.
 * Plaintext held in strings along the way is wiped once it is no longer needed.
 */
#include "document_crypto/inner_envelope.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "cbor/decoder.hpp"
#include "cbor/encoder.hpp"
#include "document_crypto/package_digest.hpp"
#include "support/utf8.hpp"

namespace velmar::document_crypto {
namespace {

constexpr std::string_view kMagic = "VLE1";
constexpr std::size_t kPrefix = 8;  // magic and the encoding's length
// Two version numbers, three ids, the reserved id and number, the name, the content's size, its
// digest and the content itself.
constexpr std::uint64_t kItems = 11;

bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxEnvelopeName || name == "." || name == "..") return false;
  // Written as a text item: anything but UTF-8 would seal a package no
  // reader opens.
  if (!is_valid_utf8(name)) return false;
  // Control bytes and both kinds of path separator are refused, so a name cannot lead into another
  // directory. Bytes from 0x80 up pass here, being parts of longer UTF-8 characters.
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x1F || b == '/' || b == '\\' || b == 0x7F;
  });
}

Result<Ok, CryptoFailure> check(std::string_view name, std::string_view content) {
  if (!valid_name(name)) return fail(CryptoFailure::InvalidName);
  if (content.size() > kMaxEnvelopeContent) return fail(CryptoFailure::TooLarge);
  return Ok{};
}

Uuid to_uuid(const std::array<unsigned char, 16>& bytes) { return bytes; }

Result<Uuid, CryptoFailure> read_v4(canonical::Decoder& in) {
  VELMAR_TRY(const auto id, in.fixed_bytes<16>());
  if (!is_v4(id)) return fail(CryptoFailure::InvalidIdentity);
  return to_uuid(id);
}

}  // namespace

void system_random_fill(unsigned char* out, std::size_t size) { randombytes_buf(out, size); }

// Overwrites the characters but keeps the string's length, so a wiped string is full of zeros, not
// empty.
void wipe(std::string& text) {
  if (!text.empty()) sodium_memzero(text.data(), text.size());
}

// An encoding of 4,087 bytes makes 4,095 with the prefix and fills to 4,096; one of 4,088 lands
// exactly on the block edge and gets a whole further block, 8,192.
std::size_t filled_size(std::size_t encoded) { return ((encoded + kPrefix) / kFillBlock + 1) * kFillBlock; }

InnerEnvelope::~InnerEnvelope() {
  wipe(name_);
  wipe(content_);
}

Result<InnerEnvelope, CryptoFailure> InnerEnvelope::make(const Uuid& company_id, const Uuid& document_id,
                                                         const Uuid& transfer_id, std::optional<Uuid> reserved_id,
                                                         std::uint64_t reserved_number, std::string name,
                                                         std::string content) {
  InnerEnvelope envelope;
  // Owned from here, so a refusal wipes them too.
  envelope.name_ = std::move(name);
  envelope.content_ = std::move(content);
  VELMAR_TRY_VOID(check(envelope.name_, envelope.content_));
  envelope.company_id_ = company_id;
  envelope.document_id_ = document_id;
  envelope.transfer_id_ = transfer_id;
  envelope.reserved_id_ = reserved_id;
  envelope.reserved_number_ = reserved_number;
  return envelope;
}

Result<std::string, CryptoFailure> InnerEnvelope::encode_cbor() const {
  VELMAR_TRY_VOID(check(name_, content_));
  canonical::Encoder out;
  // Heads and fixed-size items take at most 126 bytes, so 160 spare bytes hold them all. A buffer
  // that had to grow could leave a copy of the plaintext behind in released memory.
  out.reserve(content_.size() + name_.size() + 160);
  out.head(canonical::kArray, kItems);
  out.head(canonical::kUnsigned, 1);
  out.head(canonical::kUnsigned, 1);
  out.bytes(as_chars(company_id_));
  out.bytes(as_chars(document_id_));
  out.bytes(as_chars(transfer_id_));
  // The slot is always written, as null when there is no reserved id, so the item count stays at
  // kItems.
  if (reserved_id_)
    out.bytes(as_chars(*reserved_id_));
  else
    out.null();
  out.head(canonical::kUnsigned, reserved_number_);
  out.text(name_);
  out.head(canonical::kUnsigned, content_.size());
  out.bytes(as_chars(sha256(content_)));
  out.bytes(content_);
  return out.take();
}

Result<age::WipedBytes, CryptoFailure> InnerEnvelope::encode_padded(RandomFill fill) const {
  VELMAR_TRY(std::string encoding, encode_cbor());
  const std::size_t length = encoding.size();
  const std::size_t total = filled_size(length);
  // The length has to fit the four bytes of the prefix. Content of the largest size is 512 blocks,
  // and with its name and heads it still fits the 513 blocks of kMaxFilledEnvelope.
  if (length > UINT32_MAX || total > kMaxFilledEnvelope) {
    wipe(encoding);
    return fail(CryptoFailure::TooLarge);
  }
  age::WipedBytes filled(total);
  unsigned char* at = filled.data();
  std::memcpy(at, kMagic.data(), kMagic.size());
  // Most significant byte first: a length of 4,087 is written as 00 00 0F F7.
  for (int i = 0; i < 4; ++i) at[4 + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
  std::memcpy(at + kPrefix, encoding.data(), length);
  fill(at + kPrefix + length, total - kPrefix - length);
  filled.resize(total);
  wipe(encoding);
  return filled;
}

Result<InnerEnvelope, CryptoFailure> InnerEnvelope::decode_padded(std::string_view bytes) {
  if (bytes.size() < kPrefix + 1 || bytes.size() > kMaxFilledEnvelope || !bytes.starts_with(kMagic))
    return fail(CryptoFailure::BadEnvelope);
  std::size_t length = 0;
  for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(bytes[4 + i]);
  // The total must be exactly what filled_size gives for the stated length: 5,000 is accepted only
  // in 8,192 bytes. The values of the fill bytes are not looked at.
  if (bytes.size() < length + kPrefix || bytes.size() != filled_size(length)) return fail(CryptoFailure::BadFill);
  const std::string_view encoding = bytes.substr(kPrefix, length);

  canonical::Decoder in(encoding);
  VELMAR_TRY(const auto items, in.value(canonical::kArray));
  if (items != kItems) return fail(CryptoFailure::Malformed);
  for (int i = 0; i < 2; ++i) {
    VELMAR_TRY(const auto version, in.value(canonical::kUnsigned));
    if (version != 1) return fail(CryptoFailure::Malformed);
  }
  VELMAR_TRY(const Uuid company, read_v4(in));
  VELMAR_TRY(const Uuid document, read_v4(in));
  VELMAR_TRY(const Uuid transfer, read_v4(in));
  VELMAR_TRY(const auto reserved, in.optional_fixed_bytes());
  if (reserved && !is_v4(*reserved)) return fail(CryptoFailure::InvalidIdentity);
  VELMAR_TRY(const auto reserved_number, in.value(canonical::kUnsigned));
  VELMAR_TRY(const auto name, in.text(kMaxEnvelopeName));
  VELMAR_TRY(const auto declared, in.value(canonical::kUnsigned));
  if (declared > kMaxEnvelopeContent) return fail(CryptoFailure::TooLarge);
  VELMAR_TRY(const auto digest, in.fixed_bytes<32>());
  VELMAR_TRY(const auto content, in.bytes(kMaxEnvelopeContent));
  if (!in.at_end()) return fail(CryptoFailure::Malformed);
  // Both the declared size and the digest must agree with the content that was actually read.
  if (content.size() != declared || sodium_memcmp(sha256(content).data(), digest.data(), digest.size()) != 0)
    return fail(CryptoFailure::ContextMismatch);

  std::optional<Uuid> reserved_id;
  if (reserved) reserved_id = to_uuid(*reserved);
  VELMAR_TRY(InnerEnvelope envelope, make(company, document, transfer, reserved_id, reserved_number,
                                          std::string(name), std::string(content)));
  // Only the one canonical encoding of these values is accepted.
  VELMAR_TRY(std::string again, envelope.encode_cbor());
  const bool same = again == encoding;
  // The second encoding holds the whole plaintext, so it is wiped before either return.
  wipe(again);
  if (!same) return fail(CryptoFailure::NonCanonical);
  return envelope;
}

}  // namespace velmar::document_crypto
