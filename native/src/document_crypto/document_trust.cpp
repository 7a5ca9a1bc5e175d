/*
 * Keeps a device's ledger of approved document cards and changes it only through a two-step
 * approval. A preparation checks the request against the current ledger and returns a pending
 * approval with the text to show, a fingerprint and a snapshot of the ledger's revision and hash.
 * After the user confirms, the approval is checked again, applied to a copy of the ledger and
 * written with a compare-and-exchange. The in-memory state sits behind one mutex and is compared
 * with the store before each use. Any mismatch or failed write sets a shared flag that stops
 * further use.
 */
#include "document_crypto/document_trust.hpp"

#include <sodium.h>

#include <algorithm>

#include "document_crypto/digest_input.hpp"

namespace velmar::document_crypto {

// The ledger in memory with the mutex that guards it. The trust object owns it, while pending
// approvals refer to it weakly and so cannot outlive it in use.
struct SharedState {
  std::mutex lock;
  State state;
};

namespace {

// What differs between kinds of approval: the tag that keeps their fingerprints apart, the number
// matched against the confirmed sheet, and the longest text in bytes.
struct ActionForm {
  std::string_view tag;  // hashed first; ends in a zero byte
  std::uint8_t sheet_kind;
  std::size_t text_limit;
};

// In the order of the `Action` alternatives.
constexpr ActionForm kForms[] = {
    {{"Velmar document local approval v1\0", 34}, 4, 2'048},
    {kPairTag, 5, 2'048},
    {{"Velmar document recovery approval v1\0", 37}, 6, 2'048},
    {{"Velmar document revoke approval v1\0", 35}, 7, 2'048},
    {{"Velmar document replace approval v1\0", 36}, 9, 4'096},
};
// Forms are looked up by variant index, so a new action without a form must not compile. The check
// sees only the count; the order has to be kept by hand.
static_assert(std::size(kForms) == std::variant_size_v<Action>);
static_assert(kForms[0].tag.size() == 34 && kForms[2].tag.size() == 37 && kForms[3].tag.size() == 35 &&
              kForms[4].tag.size() == 36 && kPairTag.size() == 33);

constexpr std::uint8_t kReplaceMarker = 9;

const ActionForm& form_of(const Action& action) { return kForms[action.index()]; }

// Random bytes with the version and variant bits set, so the result passes `is_v4`: 0xE7 becomes
// 0x47 in byte 6 and 0xA7 in byte 8.
Uuid random_request_id() {
  Uuid id;
  randombytes_buf(id.data(), id.size());
  id[6] = (id[6] & 0x0F) | 0x40;
  id[8] = (id[8] & 0x3F) | 0x80;
  return id;
}

// With `larger`, puts two cards in an order that does not depend on which device is asking. Both
// sides of a pairing therefore hash the same bytes and can compare one code.
std::string_view smaller(const DocumentCard& a, const DocumentCard& b) {
  return as_chars(a.signed_bytes <= b.signed_bytes ? a.signed_bytes : b.signed_bytes);
}
std::string_view larger(const DocumentCard& a, const DocumentCard& b) {
  return as_chars(a.signed_bytes <= b.signed_bytes ? b.signed_bytes : a.signed_bytes);
}

// Compares environment and company only, since the cards of other users are expected here.
bool in_scope(const DocumentKeyScope& scope, const DocumentCard& card) {
  return card.keys.environment == scope.environment() && card.keys.company_id == scope.company_id();
}

// Looks through every entry, retired and expired ones included, so a device's recipient cannot
// double as the recovery recipient.
bool recipient_in_use(const Ledger& ledger, std::string_view recipient) {
  return std::any_of(ledger.entries.begin(), ledger.entries.end(),
                     [&](const auto& entry) { return entry.second.card.keys.recipient == recipient; });
}

// The caller names the revision it last saw, so a request based on an older view is refused as
// Changed.
Result<Ok, TrustFailure> expect_revision(const State& state, std::uint64_t expected) {
  if (state.ledger.revision != expected) return fail(TrustFailure::Changed);
  return Ok{};
}

// Joins several lambdas into one callable for `std::visit`; an action with no matching lambda
// fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

std::uint8_t sheet_kind(const Action& action) { return form_of(action).sheet_kind; }

NativeError trust_sign_in_again() {
  NativeError e{NativeError::Code::CloudUnauthenticated};
  e.message = "Velmar could not verify this account. Sign in again.";
  return e;
}

DocumentTrust::DocumentTrust(std::shared_ptr<ProtectedStore> store, const DocumentKeyScope& scope,
                             const DocumentCard& local_card, std::shared_ptr<const DocumentClock> clock, State state)
    : local_card_(local_card), store_(std::move(store)), state_(std::make_shared<SharedState>()),
      failed_(std::make_shared<std::atomic<bool>>(false)), clock_(std::move(clock)), scope_(scope) {
  state_->state = std::move(state);
}

Result<DocumentTrust, TrustFailure> DocumentTrust::open(std::shared_ptr<ProtectedStore> store,
                                                        const DocumentKeyScope& scope, const DocumentCard& local_card,
                                                        std::shared_ptr<const DocumentClock> clock) {
  const DocumentPublic& keys = local_card.keys;
  // The local card must match the scope in all four parts, because the store and the ledger are
  // addressed by both together.
  if (keys.environment != scope.environment() || keys.company_id != scope.company_id() ||
      keys.user_id != scope.user_id() || keys.device_id != scope.device_id())
    return fail(TrustFailure::Invalid);
  VELMAR_TRY(auto record, store->read(scope, local_card.signed_bytes));
  State state{Ledger::fresh(), std::nullopt};
  if (record) {
    VELMAR_TRY(state.ledger, decode_ledger(scope, local_card.signed_bytes, *record));
    // The hash is taken over the stored bytes as read, not over a new encoding, since later reads
    // and the compare-and-exchange are matched against it. With no record it stays empty and the
    // ledger is a fresh one.
    state.stored = ledger_hash(*record);
  }
  return DocumentTrust(std::move(store), scope, local_card, std::move(clock), std::move(state));
}

// The way to the state for every operation that prepares, applies or summarises. It returns the
// state with its mutex still held, so the checks and the change that follow see one unbroken view.
Result<DocumentTrust::Locked, TrustFailure> DocumentTrust::current() const {
  if (failed_->load()) return fail(TrustFailure::Unavailable);
  std::unique_lock lock(state_->lock);
  State& state = state_->state;
  auto record = store_->read(scope_, local_card_.signed_bytes);
  // Absent in both places counts as the same, and so do equal hashes. A failed read, or a record
  // that appeared, vanished or changed, does not.
  const bool same = record && record->has_value() == state.stored.has_value() &&
                    (!state.stored || ledger_hash(**record) == *state.stored);
  if (!same) {
    // The flag is set once and stays set, even if the store later matches again; this object and
    // its pending approvals are refused from then on.
    failed_->store(true);
    return fail(TrustFailure::Changed);
  }
  return Locked(std::move(lock), state);
}

// Builds the approval for a request its caller has already checked, with the state's mutex held.
// The bytes to be hashed and the text to be read are put together in the same branch, so they
// describe the same cards.
Result<PendingDocumentApproval, TrustFailure> DocumentTrust::pending(State& state, Action action,
                                                                     std::uint64_t now) const {
  if (now == 0) return fail(TrustFailure::Expired);
  const ActionForm& form = form_of(action);
  const std::string_view local = as_chars(local_card_.signed_bytes);
  const std::string local_text = local_card_.display();
  std::string message(form.tag);
  message += static_cast<char>(scope_.environment());
  message += as_chars(scope_.company_id());
  std::string text;
  std::optional<Digest> replacement;
  std::visit(Overloaded{
                 [&](const LocalAction&) {
                   message += local;
                   text = "Approve this local document device. Company membership and chat verification do not "
                          "approve document keys.\n" +
                          local_text;
                 },
                 [&](const PairAction& a) {
                   // The cards go in by byte order and not as local and peer. The text below still
                   // names them by role, so the two devices show different text but the same
                   // fingerprint.
                   message += smaller(local_card_, a.peer);
                   message += larger(local_card_, a.peer);
                   text = "Compare both complete document cards through an independent channel.\nLocal document "
                          "card\n" +
                          local_text + "\nPeer document card\n" + a.peer.display();
                 },
                 [&](const RecoveryAction& a) {
                   message += local;
                   message += a.recipient;
                   text = "Approve this separate offline document recovery recipient. No recovery private key is "
                          "stored here.\nRecovery recipient: " +
                          a.recipient + "\nLocal document card\n" + local_text;
                 },
                 [&](const RevokeAction& a) {
                   message += local;
                   message += as_chars(a.card.signed_bytes);
                   text = "Revoke this exact approved document device. Previously received copies cannot be "
                          "recalled.\nTarget document card\n" +
                          a.card.display() + "\nLocal document card\n" + local_text;
                 },
                 [&](const ReplaceAction& a) {
                   message += static_cast<char>(kReplaceMarker);
                   message += local;
                   message += as_chars(a.old_card.signed_bytes);
                   message += as_chars(a.new_card.signed_bytes);
                   // A replacement's fingerprint also covers its expiry, the revision and the hash
                   // of the stored ledger, so it fits just this one state of the ledger.
                   append_big_endian(message, a.expires_ms, 8);
                   append_big_endian(message, state.ledger.revision, 8);
                   message += as_chars(state.stored.value_or(Digest{}));
                   text = "Compare the complete new signed document card through an independent trusted channel "
                          "and enter the new device's full document code. The old device stays retired. Existing "
                          "copies and grants cannot be recalled or rekeyed by this replacement.\nLocal document "
                          "card\n" +
                          local_text + "\nRetired document card\n" + a.old_card.display() +
                          "\nNew document card\n" + a.new_card.display();
                   // The code the user must enter from the new device. It is computed for the
                   // local card and the new card, as for a pairing of those two.
                   replacement = pair_comparison(scope_, local_card_, a.new_card);
                 },
             },
             action);
  // Text that is too long is refused, not cut, since a shortened card could not be compared in
  // full.
  if (text.size() > form.text_limit) return fail(TrustFailure::LimitReached);

  PendingDocumentApproval out;
  out.fingerprint_ = ledger_hash(message);
  out.replacement_code_ = replacement;
  out.text_ = std::move(text);
  out.action_ = std::move(action);
  // Measured on the monotonic clock, so setting the system time back does not lengthen the window.
  out.deadline_ = clock_->monotonic() + std::chrono::milliseconds(kApprovalWindowMs);
  out.state_ = state_;
  out.failed_ = failed_;
  out.clock_ = clock_;
  out.request_id_ = random_request_id();
  // The revision and the stored hash below are what the approval is tested against later; any
  // ledger change in between makes it void.
  out.revision_ = state.ledger.revision;
  out.created_ms_ = now;
  out.stored_ = state.stored;
  return out;
}

Result<PendingDocumentApproval, TrustFailure> DocumentTrust::setup(std::uint64_t expected_revision,
                                                                   std::uint64_t now, std::uint64_t expires) {
  VELMAR_TRY_VOID(check_expiry(now, expires));
  VELMAR_TRY(auto locked, current());
  State& state = locked.state();
  VELMAR_TRY_VOID(expect_revision(state, expected_revision));
  const auto entry = state.ledger.entries.find(key_of(local_card_));
  // A missing entry is a first approval, and an active entry with the same card is a renewal. A
  // retired entry or a different card is refused, so setting up again cannot bring back a revoked
  // device.
  if (entry != state.ledger.entries.end() &&
      (entry->second.state != PinState::Active || entry->second.card != local_card_))
    return fail(TrustFailure::NotAllowed);
  return pending(state, LocalAction{expires}, now);
}

Result<PendingDocumentApproval, TrustFailure> DocumentTrust::compare(const DocumentCard& peer,
                                                                     std::uint64_t expected_revision,
                                                                     std::span<const Uuid> members, std::uint64_t now,
                                                                     std::uint64_t expires) {
  VELMAR_TRY_VOID(check_expiry(now, expires));
  VELMAR_TRY(auto users, current_users(members, scope_.user_id()));
  // The peer may be another device of the same user, but not this device, and its user must be
  // among the current members.
  if (!in_scope(scope_, peer) || !users.contains(peer.keys.user_id) || peer.keys.device_id == scope_.device_id())
    return fail(TrustFailure::NotAllowed);
  VELMAR_TRY(auto locked, current());
  State& state = locked.state();
  // Approving others requires that this device's own card is approved at `now`.
  VELMAR_TRY_VOID(state.ledger.local(local_card_, now));
  VELMAR_TRY_VOID(expect_revision(state, expected_revision));
  VELMAR_TRY_VOID(check_pair(state.ledger, peer));
  return pending(state, PairAction{peer, expires}, now);
}

Result<PendingDocumentApproval, TrustFailure> DocumentTrust::recovery(std::string_view recipient,
                                                                      std::uint64_t expected_revision,
                                                                      std::uint64_t now, std::uint64_t expires) {
  if (!parse_recipient(recipient)) return fail(TrustFailure::Invalid);
  VELMAR_TRY_VOID(check_expiry(now, expires));
  VELMAR_TRY(auto locked, current());
  State& state = locked.state();
  VELMAR_TRY_VOID(state.ledger.local(local_card_, now));
  VELMAR_TRY_VOID(expect_revision(state, expected_revision));
  // Checked here so the user is not asked in vain, and again in `applied`, because the ledger is
  // read afresh by then.
  if (recipient_in_use(state.ledger, recipient)) return fail(TrustFailure::NotAllowed);
  return pending(state, RecoveryAction{std::string(recipient), expires}, now);
}

Result<PendingDocumentApproval, TrustFailure> DocumentTrust::revoke_card(const DocumentCard& card,
                                                                         std::uint64_t expected_revision,
                                                                         std::uint64_t now) {
  if (!in_scope(scope_, card)) return fail(TrustFailure::NotAllowed);
  VELMAR_TRY(auto locked, current());
  State& state = locked.state();
  VELMAR_TRY_VOID(state.ledger.local(local_card_, now));
  VELMAR_TRY_VOID(expect_revision(state, expected_revision));
  const auto entry = state.ledger.entries.find(key_of(card));
  // The whole card must match the pinned one, not just its key. The pin's expiry is not tested, so
  // a lapsed approval can still be revoked.
  if (entry == state.ledger.entries.end() || entry->second.state != PinState::Active || entry->second.card != card)
    return fail(TrustFailure::NotAllowed);
  return pending(state, RevokeAction{card}, now);
}

Result<PendingDocumentApproval, TrustFailure> DocumentTrust::replace_cards(
    const DocumentCard& old_card, const DocumentCard& new_card, std::uint64_t expected_revision,
    std::span<const Uuid> members, std::uint64_t now, std::uint64_t expires) {
  VELMAR_TRY_VOID(check_expiry(now, expires));
  VELMAR_TRY(auto users, current_users(members, scope_.user_id()));
  VELMAR_TRY(auto locked, current());
  State& state = locked.state();
  VELMAR_TRY_VOID(expect_revision(state, expected_revision));
  // The same check runs again in `applied` with the members and time of the approval, so passing
  // here only earns the question to the user.
  VELMAR_TRY_VOID(check_replacement(scope_, local_card_, state.ledger, old_card, new_card, users, now));
  return pending(state, ReplaceAction{old_card, new_card, expires}, now);
}

// A quick test against memory alone; it does not read the store. It has to run before `current`
// takes the mutex, since this thread must not try to lock it a second time.
Result<Ok, TrustFailure> PendingDocumentApproval::check_memory() const {
  // Taken as shared pointers for the length of the call, so the mutex stays alive until the lock
  // declared after them is released.
  const auto state = state_.lock();
  const auto failed = failed_.lock();
  if (!state || !failed) return fail(TrustFailure::Unavailable);
  if (failed->load() || clock_->monotonic() >= deadline_) return fail(TrustFailure::Expired);
  // Does not wait: while another operation holds the state, the answer is Unavailable.
  std::unique_lock lock(state->lock, std::try_to_lock);
  if (!lock.owns_lock()) return fail(TrustFailure::Unavailable);
  if (state->state.ledger.revision != revision_ || state->state.stored != stored_) return fail(TrustFailure::Changed);
  return Ok{};
}

Result<DocumentReviewRequest, NativeError> PendingDocumentApproval::dialog() const {
  // Every reason for refusal becomes the same message, so the caller cannot tell an expired
  // approval from a changed ledger.
  if (!check_memory()) return fail(trust_sign_in_again());
  const bool replacing = std::holds_alternative<ReplaceAction>(action_);
  return DocumentReviewRequest{request_id_, fingerprint_, text_, sheet_kind(action_),
                               replacing ? replacement_code_ : std::nullopt};
}

// Works out the ledger after an action without touching the current one. The checks read `ledger`,
// the changes go to the copy, and an error drops the copy, so a refused action leaves nothing half
// done.
Result<Ledger, TrustFailure> DocumentTrust::applied(const Ledger& ledger, const Action& action,
                                                    const std::set<Uuid>& members, std::uint64_t now) const {
  Ledger next = ledger;
  // Overwrites an entry with the same key, which is how a renewal gets its new expiry.
  const auto put = [&](const DocumentCard& card, std::uint64_t expires) {
    next.entries.insert_or_assign(key_of(card), Pin{card, expires, PinState::Active});
  };
  const auto retire = [&](const DocumentCard& card) -> Result<Ok, TrustFailure> {
    const auto entry = next.entries.find(key_of(card));
    if (entry == next.entries.end() || entry->second.card != card) return fail(TrustFailure::NotAllowed);
    // The entry stays in the ledger as retired, so later requests can still see that this card was
    // withdrawn. It goes on counting towards the entry limit.
    entry->second.state = PinState::Retired;
    return Ok{};
  };
  // Handled before the test of the local approval below, which a first approval of this device
  // could not yet pass.
  if (const auto* a = std::get_if<LocalAction>(&action)) {
    VELMAR_TRY_VOID(check_expiry(now, a->expires_ms));
    const auto entry = next.entries.find(key_of(local_card_));
    if (entry != next.entries.end() && entry->second.state == PinState::Retired) return fail(TrustFailure::NotAllowed);
    put(local_card_, a->expires_ms);
    return next;
  }
  VELMAR_TRY_VOID(ledger.local(local_card_, now));
  if (const auto* a = std::get_if<PairAction>(&action)) {
    VELMAR_TRY_VOID(check_expiry(now, a->expires_ms));
    if (!members.contains(a->peer.keys.user_id)) return fail(TrustFailure::NotAllowed);
    VELMAR_TRY_VOID(check_pair(ledger, a->peer));
    put(a->peer, a->expires_ms);
  } else if (const auto* a = std::get_if<RecoveryAction>(&action)) {
    VELMAR_TRY_VOID(check_expiry(now, a->expires_ms));
    if (recipient_in_use(ledger, a->recipient)) return fail(TrustFailure::NotAllowed);
    // There is one recovery recipient at a time; a new approval takes the place of the former one.
    next.recovery = RecoveryPin{a->recipient, a->expires_ms};
  } else if (const auto* a = std::get_if<RevokeAction>(&action)) {
    VELMAR_TRY_VOID(retire(a->card));
  } else if (const auto* a = std::get_if<ReplaceAction>(&action)) {
    VELMAR_TRY_VOID(check_expiry(now, a->expires_ms));
    VELMAR_TRY_VOID(check_replacement(scope_, local_card_, ledger, a->old_card, a->new_card, members, now));
    // The old card is retired first, and a mismatch returns before the new card is entered. Both
    // changes are in one copy, so the store gets them together or not at all.
    VELMAR_TRY_VOID(retire(a->old_card));
    put(a->new_card, a->expires_ms);
  }
  return next;
}

Result<Ok, TrustFailure> DocumentTrust::approve_guarded(PendingDocumentApproval approval,
                                                        const DocumentSheetApproval& sheet,
                                                        std::span<const Uuid> members, std::uint64_t now,
                                                        const WriteGuard& guard) {
  // Read before any other work, so time spent in the guard, on the lock or in the store counts
  // against the approvals' remaining life.
  const auto start = clock_->monotonic();
  VELMAR_TRY_VOID(guard());
  VELMAR_TRY_VOID(approval.check_memory());
  // A zero clock is out of time here as in every preparation; the window
  // test alone would call it not allowed.
  if (now == 0) return fail(TrustFailure::Expired);
  // The approval must come from this object's own state. Its age is tested on the caller's clock
  // as well, besides the monotonic deadline that `check_memory` has just tested.
  if (approval.state_.lock() != state_ || now < approval.created_ms_ ||
      now - approval.created_ms_ >= kApprovalWindowMs)
    return fail(TrustFailure::NotAllowed);
  // Kind, request id and fingerprint must all match, so a confirmation given for one request
  // cannot be used for another.
  if (sheet.kind != sheet_kind(approval.action_) || sheet.id != approval.request_id_ ||
      sheet.code != approval.fingerprint_)
    return fail(TrustFailure::NotAllowed);
  VELMAR_TRY(auto users, current_users(members, scope_.user_id()));
  VELMAR_TRY(auto locked, current());
  State& state = locked.state();
  // Repeated although `check_memory` compared the same values, because it let go of the mutex and
  // the ledger may have changed before `current` took it.
  if (state.ledger.revision != approval.revision_ || state.stored != approval.stored_)
    return fail(TrustFailure::Changed);

  VELMAR_TRY(auto next, applied(state.ledger, approval.action_, users, now));
  // A ledger of exactly the maximum size is still accepted. The revision is refused at its top
  // value, since adding one would wrap it to zero.
  if (next.entries.size() > kLedgerMaxEntries || next.revision == std::numeric_limits<std::uint64_t>::max())
    return fail(TrustFailure::LimitReached);
  next.revision += 1;
  // Links the new ledger to the stored record it replaces, or to an all-zero digest when there was
  // none.
  next.previous = state.stored.value_or(Digest{});

  // The write must land while both the approval and every approval the
  // record relies on are still in force.
  std::uint64_t bound = 0;
  if (const auto* local = std::get_if<LocalAction>(&approval.action_)) {
    bound = local->expires_ms;
  } else {
    bound = next.entries.at(key_of(local_card_)).expires_ms;
    // The earlier expiry wins: with the local approval ending at 9000 and the new one at 7000, the
    // bound is 7000. A revocation has no expiry, so only the local one counts.
    std::visit(Overloaded{[&](const RevokeAction&) {}, [&](const auto& a) { bound = std::min(bound, a.expires_ms); }},
               approval.action_);
  }
  return store_changed(state, next, bound, start, approval.deadline_, now, guard);
}

Result<Ok, TrustFailure> DocumentTrust::store_changed(State& state, const Ledger& next, std::uint64_t bound_ms,
                                                      DocumentClock::instant start,
                                                      DocumentClock::instant approval_deadline, std::uint64_t now,
                                                      const WriteGuard& guard) {
  VELMAR_TRY(auto bytes, encode_ledger(scope_, local_card_.signed_bytes, next));
  // Turns a wall-clock expiry into time left: bound 9000 at `now` 6000 leaves 3000 ms from
  // `start`. A bound already reached leaves zero instead of wrapping round, and the guard below
  // then answers Expired.
  const auto left = std::chrono::milliseconds(bound_ms > now ? bound_ms - now : 0);
  const auto store_deadline = std::min(approval_deadline, start + left);
  // Reads the clock when it is called, not when it is built, so a slow store cannot go ahead on an
  // earlier answer. The caller's own guard is asked first.
  const WriteGuard bounded = [&]() -> Result<Ok, TrustFailure> {
    VELMAR_TRY_VOID(guard());
    if (clock_->monotonic() >= store_deadline) return fail(TrustFailure::Expired);
    return Ok{};
  };
  // Writes only over the record whose hash was last seen. After a failure it is not certain what
  // the store holds, so the object is marked failed and memory keeps the old ledger.
  if (!store_->compare_exchange(scope_, local_card_.signed_bytes, state.stored, bytes, bounded)) {
    failed_->store(true);
    return fail(TrustFailure::Unavailable);
  }
  // Memory follows the store only after a successful write; the hash of the bytes just written is
  // what the next `current` expects to find.
  state.stored = ledger_hash(bytes);
  state.ledger = next;
  return Ok{};
}

Result<DocumentTrustSummary, TrustFailure> DocumentTrust::summary(std::span<const Uuid> members, std::uint64_t now) {
  if (now == 0) return fail(TrustFailure::Expired);
  VELMAR_TRY(auto users, current_users(members, scope_.user_id()));
  VELMAR_TRY(auto locked, current());
  const Ledger& ledger = locked.state().ledger;
  DocumentTrustSummary out;
  // A missing or expired local approval is reported as false here, not as an error, so the summary
  // also works before setup.
  out.local_approved = ledger.local(local_card_, now).ok();
  out.verified_devices = std::count_if(ledger.entries.begin(), ledger.entries.end(), [&](const auto& entry) {
    const Pin& pin = entry.second;
    // Counts active pins of other devices whose users are still members. An expiry is exclusive: a
    // pin ending at 5000 counts at 4999 but not at 5000.
    return pin.state == PinState::Active && now < pin.expires_ms && pin.card.keys.device_id != scope_.device_id() &&
           users.contains(pin.card.keys.user_id);
  });
  if (ledger.recovery) {
    // The recipient is reported even when its approval has run out; the flag beside it tells the
    // two cases apart.
    out.recovery_recipient = ledger.recovery->recipient;
    out.recovery_approved = now < ledger.recovery->expires_ms;
  }
  out.revision = ledger.revision;
  return out;
}

}  // namespace velmar::document_crypto
