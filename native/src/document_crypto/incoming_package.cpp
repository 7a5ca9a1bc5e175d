/*
 * Takes a received package through two stages: verify_package checks it without opening it, and
 * SealedIncoming::open decrypts it later. Verification builds a context from the authority's grant
 * and the package header, and open uses that same context again. A refused package is wiped at
 * once, an accepted one when its SealedIncoming is destroyed.
 */
#include "document_crypto/incoming_package.hpp"

#include <algorithm>

#include "document_crypto/digest_input.hpp"

namespace velmar::document_crypto {
namespace {

// Released (and wiped) on every return that does not hand it on.
struct OwnedPackage {
  std::string bytes;
  ~OwnedPackage() { wipe(bytes); }
};

}  // namespace

Result<SealedIncoming, DocumentFailure> verify_package(std::string package, const Authority& authority, CancelFlag flag,
                                                       std::uint64_t now_ms) {
  OwnedPackage owned{std::move(package)};
  if (cancelled(flag)) return fail(DocumentFailure::Cancelled);
  VELMAR_TRY_VOID(authority.check_live(now_ms));
  const Grant& grant = authority.grant();
  const auto header = package_header(owned.bytes);
  if (!header) return fail(DocumentFailure::Invalid);
  if (header->document_id != grant.document_id) return fail(DocumentFailure::Refused);
  // The expiry must lie after now and at most kMaxReceivedLifeMs ahead: with now_ms 1,000, an
  // expiry of 1,000 is refused, 2,592,301,000 passes and 2,592,301,001 is refused.
  if (header->expires_ms <= now_ms || header->expires_ms > saturating_add(now_ms, kMaxReceivedLifeMs))
    return fail(DocumentFailure::Refused);
  if (!grant.lists_user(authority.scope().user_id)) return fail(DocumentFailure::Refused);
  VELMAR_TRY(const Digest commitment, Grant::commitment(grant));
  // The transfer id and expiry come from a header that is not verified yet; verify below gets the
  // context built from them.
  const Context context = context_for(grant, commitment, header->transfer_id, header->expires_ms);
  const Recipient* writer = grant.entry(grant.writer_user_id, grant.writer_device_id);
  if (!writer) return fail(DocumentFailure::Refused);
  if (!verify(owned.bytes, context, writer->card)) return fail(DocumentFailure::Invalid);
  if (cancelled(flag)) return fail(DocumentFailure::Cancelled);
  return SealedIncoming(Authority::clone(authority), std::move(owned.bytes), std::move(flag), context);
}

SealedIncoming::~SealedIncoming() { wipe(package_); }

Result<Ok, DocumentFailure> SealedIncoming::recheck(const CurrentAuthority& current) const {
  const Authority copy = current.copy();
  return Authority::same(copy, authority_, authority_.clock().wall_ms());
}

Result<OpenedSnapshot, DocumentFailure> SealedIncoming::open(SealedIncoming incoming, const DocumentSecret& secret,
                                                             const CurrentAuthority& current) {
  if (cancelled(incoming.flag_)) return fail(DocumentFailure::Cancelled);
  VELMAR_TRY_VOID(incoming.recheck(current));
  const Grant& grant = incoming.authority_.grant();
  const Uuid& user_id = incoming.authority_.scope().user_id;
  const DocumentPublic own = secret.public_part();
  // User and card must match in one entry: this user's id beside another device's card is not
  // enough.
  if (!std::any_of(grant.recipients.begin(), grant.recipients.end(),
                   [&](const Recipient& r) { return r.user_id == user_id && r.card == own; }))
    return fail(DocumentFailure::Refused);
  const Recipient* writer = grant.entry(grant.writer_user_id, grant.writer_device_id);
  if (!writer) return fail(DocumentFailure::Refused);
  auto opened = document_crypto::open(incoming.package_, incoming.context_, writer->card, secret, user_id);
  if (!opened) return fail(DocumentFailure::Invalid);
  // The authority may have changed during decryption, so it is checked again before any plaintext
  // is handed out.
  VELMAR_TRY_VOID(incoming.recheck(current));
  if (cancelled(incoming.flag_)) return fail(DocumentFailure::Cancelled);
  // Time has passed since verify_package looked at the expiry; reaching it exactly already counts
  // as expired.
  if (incoming.authority_.clock().wall_ms() >= incoming.context_.expires_ms) return fail(DocumentFailure::Expired);
  return std::move(*opened);
}

}  // namespace velmar::document_crypto
