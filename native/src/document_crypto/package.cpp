/*
 * Seals a document for a set of devices, reads a package's routing fields, and verifies or opens a
 * received package. Sealing checks the context and keys, pads and encrypts the inner envelope,
 * encodes the context around the resulting ciphertext, and signs that encoding last. Verification
 * runs the other way: it splits the package, rebuilds the context bytes from the caller's expected
 * values, and checks the signature only when the bytes agree. Opening starts with that
 * verification and decrypts afterwards. Nothing is shared between calls, and the views handed out
 * point into the caller's package.
 */
#include "document_crypto/package.hpp"

#include <algorithm>

#include "age/age_file.hpp"
#include "cbor/decoder.hpp"
#include "cbor/encoder.hpp"
#include "document_crypto/age_strict.hpp"
#include "document_crypto/package_digest.hpp"

namespace velmar::document_crypto {
namespace {

// Thirty-five characters and the zero byte; every device uses the same text.
constexpr std::string_view kSignatureTag{"Velmar document package signature 1\0", 36};
// The length is given explicitly because a view made from the literal alone would stop before the
// zero byte, and the signed text would then differ.
static_assert(kSignatureTag.size() == 36);

// Both counts are checked when decoding and written when encoding, so an item added to
// Context::encode has to change the count and package_header's walk with it.
constexpr std::uint64_t kContextItems = 15;
constexpr std::uint64_t kPackageItems = 3;

// Run by both seal and verify, so the two sides refuse the same contexts. Zero counts as unset for
// either revision and for the expiry; the expiry is not compared with a clock here.
Result<Ok, CryptoFailure> acceptable(const Context& c) {
  if (c.environment >= kEnvironments || c.revision == 0 || c.package_revision == 0 || c.expires_ms == 0)
    return fail(CryptoFailure::ContextMismatch);
  for (const Uuid* id : {&c.company_id, &c.document_id, &c.transfer_id, &c.creator_user_id, &c.writer_user_id,
                         &c.writer_device_id})
    if (!is_v4(*id)) return fail(CryptoFailure::InvalidIdentity);
  return Ok{};
}

// The one place where the signed bytes are put together, for seal and verify alike. The ciphertext
// is covered through its digest and length inside the context.
std::string signed_input(std::string_view context_encoding) {
  std::string input(kSignatureTag);
  input += context_encoding;
  return input;
}

// Every recipient acceptable, of the context's environment and company, and
// no text, device or signing key twice (the recovery text included); their
// parsed keys, recovery first.
Result<std::vector<age::X25519Recipient>, CryptoFailure> recipient_keys(const Context& context,
                                                                        const std::vector<DocumentPublic>& recipients,
                                                                        std::string_view recovery) {
  std::vector<age::X25519Recipient> keys;
  // One more than the devices, for the recovery key.
  keys.reserve(recipients.size() + 1);
  VELMAR_TRY(const auto recovery_key, parse_recipient(recovery));
  keys.push_back(recovery_key);
  for (std::size_t i = 0; i < recipients.size(); ++i) {
    const DocumentPublic& r = recipients[i];
    VELMAR_TRY_VOID(r.validate());
    if (r.environment != context.environment || r.company_id != context.company_id)
      return fail(CryptoFailure::InvalidKey);
    // The text is compared as well as parsed, so the recovery recipient cannot also appear as an
    // ordinary device.
    if (r.recipient == recovery) return fail(CryptoFailure::InvalidKey);
    // Each card is compared with the ones before it, at most 4950 pairs for 100 recipients. A user
    // id may repeat, since one user can have several devices, but a device id may not.
    for (std::size_t j = 0; j < i; ++j) {
      const DocumentPublic& earlier = recipients[j];
      if (r.recipient == earlier.recipient || r.device_id == earlier.device_id || r.signing_key == earlier.signing_key)
        return fail(CryptoFailure::InvalidKey);
    }
    VELMAR_TRY(const auto key, parse_recipient(r.recipient));
    keys.push_back(key);
  }
  return keys;
}

// The context and ciphertext are views into the package and last only as long as its bytes do; the
// signature is a copy.
struct PackageParts {
  std::string_view context;
  Signature signature{};
  std::string_view ciphertext;
};

// Takes the package apart without judging its contents. The size limits are given to the decoder
// for each item, and bytes left after the third item make the package malformed.
Result<PackageParts, CryptoFailure> split(std::string_view package) {
  canonical::Decoder in(package);
  VELMAR_TRY(const auto items, in.value(canonical::kArray));
  if (items != kPackageItems) return fail(CryptoFailure::Malformed);
  PackageParts parts;
  VELMAR_TRY(parts.context, in.bytes(kMaxContextEncoding));
  VELMAR_TRY(parts.signature, in.fixed_bytes<64>());
  VELMAR_TRY(parts.ciphertext, in.bytes(kMaxCiphertext));
  if (!in.at_end()) return fail(CryptoFailure::Malformed);
  return parts;
}

}  // namespace

// The order of the items is the format: verify compares these bytes exactly, and package_header
// reads them by position. The first item is the version that package_header checks. In canonical
// CBOR the result is at most 211 bytes, so the reserved 256 are enough.
std::string Context::encode(std::string_view ciphertext) const {
  canonical::Encoder out;
  out.reserve(256);
  out.head(canonical::kArray, kContextItems);
  out.head(canonical::kUnsigned, 1);
  out.head(canonical::kUnsigned, environment);
  for (const Uuid* id : {&company_id, &document_id, &transfer_id, &creator_user_id, &writer_user_id, &writer_device_id})
    out.bytes(as_chars(*id));
  out.head(canonical::kUnsigned, revision);
  out.head(canonical::kUnsigned, package_revision);
  out.bytes(as_chars(grant_commitment));
  out.head(canonical::kUnsigned, expires_ms);
  out.bytes(as_chars(sha256(ciphertext)));
  out.head(canonical::kUnsigned, ciphertext.size());
  out.head(canonical::kUnsigned, 1);
  return out.take();
}

// Returns the complete signed package or a failure, never a partial package. All checks on keys
// and context come before the envelope is built, so a refused call encrypts nothing.
Result<std::string, CryptoFailure> seal(const Context& context, std::string name, std::string content,
                                        const std::vector<DocumentPublic>& recipients, std::string_view recovery,
                                        const DocumentSecret& secret) {
  // Released (and wiped) on every early return.
  struct Owned {
    std::string name, content;
    ~Owned() {
      wipe(name);
      wipe(content);
    }
  } owned{std::move(name), std::move(content)};

  VELMAR_TRY_VOID(acceptable(context));
  if (owned.content.size() > kMaxContent) return fail(CryptoFailure::TooLarge);
  if (recipients.empty() || recipients.size() > kMaxRecipients) return fail(CryptoFailure::InvalidKey);
  // The writer's own card must be among the recipients, equal in full, so the writing device can
  // open what it sealed.
  if (std::find(recipients.begin(), recipients.end(), secret.public_part()) == recipients.end())
    return fail(CryptoFailure::InvalidKey);
  // The context must name the very device, user, company and environment of the signing secret;
  // otherwise verify would look for a different writer than the one who signed.
  if (context.writer_device_id != secret.device_id() || context.environment != secret.environment() ||
      context.company_id != secret.company_id() || context.writer_user_id != secret.user_id())
    return fail(CryptoFailure::InvalidKey);
  VELMAR_TRY(const auto keys, recipient_keys(context, recipients, recovery));

  // The reserved id stays empty and the reserved number zero, because open refuses an envelope
  // with anything else there.
  VELMAR_TRY(const InnerEnvelope envelope,
             InnerEnvelope::make(context.company_id, context.document_id, context.transfer_id, std::nullopt, 0,
                                 std::move(owned.name), std::move(owned.content)));
  std::string ciphertext;
  {
    // The inner block ends the life of the padded plaintext before the context is encoded and
    // signed.
    VELMAR_TRY(const age::WipedBytes filled, envelope.encode_padded());
    auto sealed = age::seal_age_file(keys, filled.view());
    if (!sealed) return fail(CryptoFailure::EncryptionFailed);
    ciphertext = std::move(*sealed);
  }
  // split reads the ciphertext with this same limit, so a longer one is refused here and not by
  // its receivers.
  if (ciphertext.size() > kMaxCiphertext) return fail(CryptoFailure::PackageTooLarge);

  // Only possible after encryption, since the encoding holds the digest and length of the finished
  // ciphertext.
  const std::string context_encoding = context.encode(ciphertext);
  const Signature signature = secret.sign(signed_input(context_encoding));
  canonical::Encoder out;
  // The 16 extra bytes cover the CBOR heads, which need at most 10: one for the array, two each
  // for the context and signature, and five for the ciphertext.
  out.reserve(context_encoding.size() + signature.size() + ciphertext.size() + 16);
  out.head(canonical::kArray, kPackageItems);
  out.bytes(context_encoding);
  out.bytes(as_chars(signature));
  out.bytes(ciphertext);
  if (out.view().size() > kMaxPackage) return fail(CryptoFailure::PackageTooLarge);
  return out.take();
}

// Reads the document, transfer and expiry a package claims, without a key or an expected context.
// No signature is checked, so the values serve to find the matching expected context, and verify
// has to confirm them before they are relied on.
Result<PackageHeader, CryptoFailure> package_header(std::string_view package) {
  if (package.size() > kMaxPackage) return fail(CryptoFailure::PackageTooLarge);
  canonical::Decoder outer(package);
  VELMAR_TRY(const auto items, outer.value(canonical::kArray));
  if (items != kPackageItems) return fail(CryptoFailure::Malformed);
  VELMAR_TRY(const std::string_view encoding, outer.bytes(kMaxContextEncoding));

  canonical::Decoder in(encoding);
  VELMAR_TRY(const auto count, in.value(canonical::kArray));
  if (count != kContextItems) return fail(CryptoFailure::Malformed);
  VELMAR_TRY(const auto version, in.value(canonical::kUnsigned));
  if (version != 1) return fail(CryptoFailure::ContextMismatch);
  // Skipped items are still decoded, so a wrong type or length among them fails; their values are
  // left to verify's byte comparison.
  VELMAR_TRY_VOID(in.value(canonical::kUnsigned));  // environment
  VELMAR_TRY_VOID(in.fixed_bytes<16>());            // company
  PackageHeader header;
  VELMAR_TRY(header.document_id, in.fixed_bytes<16>());
  VELMAR_TRY(header.transfer_id, in.fixed_bytes<16>());
  for (int i = 0; i < 3; ++i) VELMAR_TRY_VOID(in.fixed_bytes<16>());  // creator, writer user and device
  for (int i = 0; i < 2; ++i) VELMAR_TRY_VOID(in.value(canonical::kUnsigned));  // the revisions
  VELMAR_TRY_VOID(in.fixed_bytes<32>());  // commitment
  // The walk stops at the expiry; the ciphertext's digest and length and the last item are not
  // read.
  VELMAR_TRY(header.expires_ms, in.value(canonical::kUnsigned));
  if (!is_v4(header.document_id) || !is_v4(header.transfer_id)) return fail(CryptoFailure::InvalidIdentity);
  return header;
}

// The returned view must not outlive the package. No clock is read: the expiry only has to equal
// the one in the expected context.
Result<std::string_view, CryptoFailure> verify(std::string_view package, const Context& context,
                                               const DocumentPublic& writer) {
  VELMAR_TRY_VOID(acceptable(context));
  if (package.size() > kMaxPackage) return fail(CryptoFailure::PackageTooLarge);
  VELMAR_TRY_VOID(writer.validate());
  // The card must belong to the writer the context names; another device's card is answered like a
  // bad signature.
  if (writer.device_id != context.writer_device_id || writer.environment != context.environment ||
      writer.company_id != context.company_id || writer.user_id != context.writer_user_id)
    return fail(CryptoFailure::BadSignature);
  VELMAR_TRY(const PackageParts parts, split(package));
  // The received ciphertext is hashed into the expected context here. A package made for revision
  // 4 when 5 is expected, or one with a changed ciphertext byte, therefore ends in ContextMismatch
  // before its signature is looked at.
  if (context.encode(parts.ciphertext) != parts.context) return fail(CryptoFailure::ContextMismatch);
  if (!valid_signing_key(writer.signing_key)) return fail(CryptoFailure::InvalidKey);
  if (!verify_signature(writer.signing_key, signed_input(parts.context), parts.signature))
    return fail(CryptoFailure::BadSignature);
  // The age header is examined only once the signature over the ciphertext's digest has held.
  VELMAR_TRY_VOID(require_strict_age_header(parts.ciphertext));
  return parts.ciphertext;
}

Result<OpenedSnapshot, CryptoFailure> open(std::string_view package, const Context& context,
                                           const DocumentPublic& writer, const DocumentSecret& secret,
                                           const Uuid& local_user_id) {
  VELMAR_TRY(const std::string_view ciphertext, verify(package, context, writer));
  // The context names no receiver, so the secret is matched by environment and company, and by
  // user against the local user. Whether this device is a recipient shows only in decryption.
  if (secret.environment() != context.environment || secret.company_id() != context.company_id ||
      secret.user_id() != local_user_id)
    return fail(CryptoFailure::InvalidKey);
  VELMAR_TRY(const age::WipedBytes plaintext, open_strict(secret.identity(), ciphertext, kMaxPlaintext));
  VELMAR_TRY(OpenedSnapshot envelope, InnerEnvelope::decode_padded(plaintext.view()));
  if (envelope.content().size() > kMaxContent) return fail(CryptoFailure::TooLarge);
  // The ids inside the encryption must repeat those of the signed context, so an envelope made for
  // one document or transfer is not accepted under another.
  if (envelope.company_id() != context.company_id || envelope.document_id() != context.document_id ||
      envelope.transfer_id() != context.transfer_id || envelope.reserved_id() || envelope.reserved_number() != 0)
    return fail(CryptoFailure::ContextMismatch);
  return envelope;
}

}  // namespace velmar::document_crypto
