/*
 * Checks a grant and reduces it to one SHA-256 digest. The commitment runs the full validation
 * first, so an inconsistent grant gets a failure instead of a digest. It then serializes the
 * fields after a fixed tag, with the recipients sorted. The two lookups serve the validation's
 * last checks on writer and creator.
 */
#include "document_crypto/grant.hpp"

#include <algorithm>

#include "document_crypto/digest_input.hpp"
#include "document_crypto/package_digest.hpp"

namespace velmar::document_crypto {
namespace {

// Thirty-two characters and the zero byte; every device uses the same text.
constexpr std::string_view kCommitmentTag{"Velmar document grant commitment\0", 33};
static_assert(kCommitmentTag.size() == 33);

// Compares the entry only with those before it, so duplicates are fully excluded only once this
// has run for every index from 0.
Result<Ok, DocumentFailure> valid_recipient(const Grant& grant, std::size_t index) {
  const Recipient& r = grant.recipients[index];
  if (!is_v4(r.user_id) || !r.card.validate()) return fail(DocumentFailure::Invalid);
  if (r.card.environment != grant.environment || r.card.company_id != grant.company_id || r.card.user_id != r.user_id)
    return fail(DocumentFailure::Refused);
  // A device card that shares the recovery recipient is refused, so the two stay distinct.
  if (r.card.recipient == grant.recovery_recipient) return fail(DocumentFailure::Refused);
  for (std::size_t j = 0; j < index; ++j) {
    const DocumentPublic& earlier = grant.recipients[j].card;
    if (r.card.device_id == earlier.device_id || r.card.signing_key == earlier.signing_key ||
        r.card.recipient == earlier.recipient)
      return fail(DocumentFailure::Refused);
  }
  return Ok{};
}

}  // namespace

Result<Ok, DocumentFailure> Grant::validate(const Grant& grant) {
  if (grant.environment >= kEnvironments || grant.revision == 0 || grant.membership_revision == 0 ||
      grant.package_revision == 0)
    return fail(DocumentFailure::Refused);
  if (grant.recipients.empty() || grant.recipients.size() > kMaxRecipients) return fail(DocumentFailure::Refused);
  for (const Uuid* id :
       {&grant.company_id, &grant.document_id, &grant.creator_user_id, &grant.writer_user_id, &grant.writer_device_id})
    if (!is_v4(*id)) return fail(DocumentFailure::Invalid);
  if (!parse_recipient(grant.recovery_recipient)) return fail(DocumentFailure::Invalid);
  for (std::size_t i = 0; i < grant.recipients.size(); ++i) VELMAR_TRY_VOID(valid_recipient(grant, i));
  // The writer must be listed with the exact writing device, while the creator below needs just
  // one entry on whichever device.
  if (!grant.entry(grant.writer_user_id, grant.writer_device_id)) return fail(DocumentFailure::Refused);
  if (!grant.lists_user(grant.creator_user_id)) return fail(DocumentFailure::Refused);
  return Ok{};
}

Result<Digest, DocumentFailure> Grant::commitment(const Grant& grant) {
  VELMAR_TRY_VOID(validate(grant));
  std::vector<const Recipient*> ordered;
  ordered.reserve(grant.recipients.size());
  for (const Recipient& r : grant.recipients) ordered.push_back(&r);
  // Validation has ruled out repeated device ids, so no two entries compare equal and the order is
  // the same for every input order. Sorting pointers leaves the caller's grant as it was.
  std::sort(ordered.begin(), ordered.end(), [](const Recipient* a, const Recipient* b) {
    return a->user_id != b->user_id ? a->user_id < b->user_id : a->card.device_id < b->card.device_id;
  });

  std::string input(kCommitmentTag);
  input += static_cast<char>(grant.environment);
  // The order of these ids and of the revisions below is part of the digest; swapping two changes
  // every commitment.
  for (const Uuid* id :
       {&grant.company_id, &grant.document_id, &grant.creator_user_id, &grant.writer_user_id, &grant.writer_device_id})
    input += as_chars(*id);
  for (const std::uint64_t revision : {grant.revision, grant.membership_revision, grant.package_revision})
    append_big_endian(input, revision, 8);
  // The count takes one byte, so kMaxRecipients must stay at 255 or below; 256 would be written as
  // 0.
  input += static_cast<char>(ordered.size());
  for (const Recipient* r : ordered) {
    input += as_chars(r->user_id);
    input += as_chars(r->card.device_id);
    input += as_chars(r->card.signing_key);
    // Recipient texts passed the parser, so they are far below 65,536 bytes.
    append_big_endian(input, r->card.recipient.size(), 2);
    input += r->card.recipient;
  }
  append_big_endian(input, grant.recovery_recipient.size(), 2);
  input += grant.recovery_recipient;

  return sha256(input);
}

// The pointer refers into this grant's vector and dangles once the recipients change or the grant
// is gone.
const Recipient* Grant::entry(const Uuid& user_id, const Uuid& device_id) const {
  for (const Recipient& r : recipients)
    if (r.user_id == user_id && r.card.device_id == device_id) return &r;
  return nullptr;
}

bool Grant::lists_user(const Uuid& user_id) const {
  return std::any_of(recipients.begin(), recipients.end(), [&](const Recipient& r) { return r.user_id == user_id; });
}

}  // namespace velmar::document_crypto
