/*
 * Carries a selected Markdown file from selection through review and approval to an encrypted
 * package. Each stage takes over the one before it by move, so the bytes approved are the bytes
 * reviewed. A review fixes the authority, the grant's commitment and a time window; approval and
 * sealing compare the current authority and the window with them again. Sealing does so both
 * before and after encryption, and the finished package is handed on together with its context and
 * digest.
 */
#include "document_crypto/shared_snapshot.hpp"

#include <algorithm>
#include <cctype>

#include "document_crypto/digest_input.hpp"
#include "document_crypto/package_digest.hpp"

namespace velmar::document_crypto {
namespace {

// Counted in bytes, so a name with multi-byte UTF-8 characters reaches the limit with fewer
// characters.
constexpr std::size_t kMaxName = 255;

// Only the text is lowered, so the suffix must be given in lower case: "NOTES.MD" matches ".md".
// The size test comes first because the subtraction would otherwise point before the text's start.
bool ends_with_any_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char want, char got) { return want == std::tolower(static_cast<unsigned char>(got)); });
}

// Control bytes and both path separators are refused, so "a/b.md" fails although its ending fits.
// Bytes above 0x7F pass, which admits UTF-8 names; their encoding is not checked.
bool acceptable_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return false;
  if (!ends_with_any_case(name, ".md") && !ends_with_any_case(name, ".markdown")) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x1F || byte == 0x7F || c == '/' || c == '\\';
  });
}

// A copy that owns its bytes; the source is wiped, so no short text is left
// behind in a moved-from string's own buffer.
std::string take_wiping(std::string& from) {
  std::string copy(from);
  wipe(from);
  return copy;
}

// Forty characters and the zero byte; every device uses the same text.
constexpr std::string_view kFingerprintTag{"Velmar document share review fingerprint\0", 41};
static_assert(kFingerprintTag.size() == 41);

}  // namespace

// An empty flag means the work cannot be cancelled, so it answers false.
bool cancelled(const CancelFlag& flag) { return flag && flag->load(std::memory_order_acquire); }

// The bytes sit behind a unique pointer, so moving a snapshot passes on the pointer and leaves no
// second copy; they are wiped once, when the last holder goes.
SelectedSnapshot::Bytes::~Bytes() {
  wipe(name);
  wipe(content);
}

Result<SelectedSnapshot, DocumentFailure> SelectedSnapshot::from_native_selection(std::string name,
                                                                                  std::string content) {
  // The caller's strings are wiped whatever the answer; an oversized file is
  // refused before any copy of it is made.
  auto bytes = std::make_unique<Bytes>();
  // From here the name belongs to bytes, whose destructor wipes it on the refusals below.
  bytes->name = take_wiping(name);
  // Exactly 1,048,576 bytes are accepted and one more is refused, the same limit that seal and
  // open apply.
  if (content.size() > kMaxContent) {
    wipe(content);
    return fail(DocumentFailure::TooLarge);
  }
  bytes->content = take_wiping(content);
  if (!acceptable_name(bytes->name)) return fail(DocumentFailure::Refused);
  return SelectedSnapshot(std::move(bytes));
}

// Starts the review window. The authority is cloned and the grant's commitment computed now, so
// everything later is measured against what held at this moment.
Result<Review, DocumentFailure> SelectedSnapshot::review(SelectedSnapshot snapshot, const Authority& authority,
                                                         CancelFlag flag, std::uint64_t now_ms) {
  if (cancelled(flag)) return fail(DocumentFailure::Cancelled);
  VELMAR_TRY_VOID(authority.check_live(now_ms));
  // Only the grant's writer may review a document for sending; seal_for later requires the
  // writer's own card as well.
  if (authority.grant().writer_user_id != authority.scope().user_id) return fail(DocumentFailure::Refused);
  VELMAR_TRY(const Digest commitment, Grant::commitment(authority.grant()));
  return Review(std::move(snapshot), Authority::clone(authority), commitment, std::move(flag), now_ms);
}

// The deadline reads the member authority_, since the parameter has been moved from; authority_
// must therefore stay declared before deadline_. The saturating sum keeps a very late now_ms from
// wrapping round to an expiry in the past.
Review::Review(SelectedSnapshot snapshot, Authority authority, Digest commitment, CancelFlag flag, std::uint64_t now_ms)
    : snapshot_(std::move(snapshot)),
      authority_(std::move(authority)),
      commitment_(commitment),
      flag_(std::move(flag)),
      deadline_(authority_.clock().monotonic() + std::chrono::milliseconds(kReviewWindowMs)),
      expires_ms_(saturating_add(now_ms, kReviewWindowMs)) {}

// Whichever clock reaches its limit first ends the review, and reaching it exactly counts as
// expired. Turning the wall clock back therefore gains no time.
Result<Ok, DocumentFailure> Review::check_window(std::uint64_t now_ms) const {
  if (now_ms >= expires_ms_ || authority_.clock().monotonic() >= deadline_) return fail(DocumentFailure::Expired);
  return Ok{};
}

// Binds the company, generation, user, grant commitment, name and content into one digest. The
// recipients enter through the commitment.
Digest Review::fingerprint(const Review& review) {
  const Authority& authority = review.authority_;
  const std::string_view name = review.snapshot_.name();
  const std::string_view content = review.snapshot_.content();
  std::string input(kFingerprintTag);
  for (const Uuid* id : {&authority.scope().company_id, &authority.scope().generation, &authority.scope().user_id})
    input += as_chars(*id);
  input += as_chars(review.commitment_);
  // The name's length goes before it, so no other split between name and following fields gives
  // the same input. For "notes.md" the four bytes are 00 00 00 08, and the whole input is 173
  // bytes.
  append_big_endian(input, name.size(), 4);
  input += name;
  append_big_endian(input, content.size(), 8);
  // The content enters as its digest, which keeps the input short and puts no document text in it.
  input += as_chars(sha256(content));
  const Digest digest = sha256(input);
  // The input holds the document's name in the clear.
  wipe(input);
  return digest;
}

// Consumes the review, so one review yields at most one approval. The authority in force now must
// match the reviewed one, and the window is checked at the caller's time.
Result<ApprovedSnapshot, DocumentFailure> Review::approve_from_native_sheet(Review review, const Authority& current,
                                                                            std::uint64_t now_ms) {
  if (cancelled(review.flag_)) return fail(DocumentFailure::Cancelled);
  VELMAR_TRY_VOID(Authority::same(current, review.authority_, now_ms));
  VELMAR_TRY_VOID(review.check_window(now_ms));
  return ApprovedSnapshot(std::move(review));
}

// Takes a fresh copy of the current authority first and reads the time afterwards, so the copy is
// judged at a time no earlier than it was taken. The review's own clock is used, not a caller's
// value.
Result<Ok, DocumentFailure> ApprovedSnapshot::recheck(const CurrentAuthority& current) const {
  const Authority copy = current.copy();
  const std::uint64_t now_ms = review_.authority_.clock().wall_ms();
  VELMAR_TRY_VOID(Authority::same(copy, review_.authority_, now_ms));
  return review_.check_window(now_ms);
}

// Differs from encrypt only in the expiry that seal_for puts into the context.
Result<Outgoing, DocumentFailure> ApprovedSnapshot::encrypt_package(ApprovedSnapshot approved,
                                                                    const DocumentSecret& secret,
                                                                    const CurrentAuthority& current,
                                                                    const Uuid& transfer_id) {
  return seal_for(std::move(approved), secret, current, transfer_id, true);
}

Result<Outgoing, DocumentFailure> ApprovedSnapshot::encrypt(ApprovedSnapshot approved, const DocumentSecret& secret,
                                                            const CurrentAuthority& current, const Uuid& transfer_id) {
  return seal_for(std::move(approved), secret, current, transfer_id, false);
}

// Does the sealing for both ways of sending. The approval is taken by value, so its name and
// content are wiped when this ends, whether it succeeds or not.
Result<Outgoing, DocumentFailure> ApprovedSnapshot::seal_for(ApprovedSnapshot approved, const DocumentSecret& secret,
                                                             const CurrentAuthority& current, const Uuid& transfer_id,
                                                             bool through_mailbox) {
  const Review& review = approved.review_;
  // Read before the checks and the encryption, so time spent on them comes out of a mailbox
  // package's life and does not extend it.
  const std::uint64_t started_ms = review.authority_.clock().wall_ms();
  if (cancelled(review.flag_)) return fail(DocumentFailure::Cancelled);
  VELMAR_TRY_VOID(approved.recheck(current));
  if (!is_v4(transfer_id)) return fail(DocumentFailure::Invalid);
  const Grant& grant = review.authority_.grant();
  const DocumentPublic own = secret.public_part();
  // The secret's card must be listed in the grant under the writer's user id. A match under
  // another user is refused.
  if (!std::any_of(grant.recipients.begin(), grant.recipients.end(),
                   [&](const Recipient& r) { return r.user_id == grant.writer_user_id && r.card == own; }))
    return fail(DocumentFailure::Refused);

  // A mailbox package lives for a fixed time from the start of sealing; otherwise the package
  // expires with the reviewed authority.
  const std::uint64_t expires_ms =
      through_mailbox ? saturating_add(started_ms, kPackageLifeMs) : review.authority_.expires_ms();
  const Context context = context_for(grant, review.commitment_, transfer_id, expires_ms);
  std::vector<DocumentPublic> cards;
  cards.reserve(grant.recipients.size());
  for (const Recipient& r : grant.recipients) cards.push_back(r.card);
  // seal takes over its strings, so it gets copies, and the reviewed bytes stay with the approval.
  // Its different failures all become Invalid here.
  auto sealed = seal(context, std::string(review.snapshot_.name()), std::string(review.snapshot_.content()), cards,
                     grant.recovery_recipient, secret);
  if (!sealed) return fail(DocumentFailure::Invalid);
  // Outgoing wipes the package on every return from here.
  Outgoing outgoing(Authority::clone(review.authority_), std::move(*sealed), review.flag_, context);

  // Encryption takes time in which the authority may change, the window may end or the user may
  // cancel. In each case the finished package is dropped and not returned.
  VELMAR_TRY_VOID(approved.recheck(current));
  if (cancelled(review.flag_)) return fail(DocumentFailure::Cancelled);
  return outgoing;
}

// The digest is taken from the member package_, because the parameter is already moved from;
// package_ must stay declared before package_digest_.
Outgoing::Outgoing(Authority authority, std::string package, CancelFlag flag, Context context)
    : authority_(std::move(authority)),
      package_(std::move(package)),
      flag_(std::move(flag)),
      context_(context),
      package_digest_(sha256(package_)) {}

Outgoing::~Outgoing() { wipe(package_); }

// Builds the context without the ciphertext's digest and length, which Context::encode adds. The
// commitment must belong to this same grant: verify compares the encoded bytes, so a single
// differing field makes a receiver refuse the package.
Context context_for(const Grant& grant, const Digest& commitment, const Uuid& transfer_id, std::uint64_t expires_ms) {
  Context context;
  context.grant_commitment = commitment;
  context.company_id = grant.company_id;
  context.document_id = grant.document_id;
  context.transfer_id = transfer_id;
  context.creator_user_id = grant.creator_user_id;
  context.writer_user_id = grant.writer_user_id;
  context.writer_device_id = grant.writer_device_id;
  context.revision = grant.revision;
  context.package_revision = grant.package_revision;
  context.expires_ms = expires_ms;
  context.environment = grant.environment;
  return context;
}

}  // namespace velmar::document_crypto
