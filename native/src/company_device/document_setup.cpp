/*
 * Carries out one document key action at a time, from loading or preparing the keys to storing the
 * resulting selection. `execute` takes an operation from `begin`, opens the ledger with this
 * device's own card, lets the user approve a change on a sheet if the action makes one, then
 * summarises the ledger again and hands the result to `commit`. The request, its cancel flag, the
 * generation and the selection share one locked state, which `cancel` and `invalidate` change from
 * outside. Each wait is therefore followed by checks that the action still stands. `status` and
 * `trust_for_scope` read the committed selection later, and only for the same scope and sign-in
 * lifetime.
 */
#include "company_device/document_setup.hpp"

#include <algorithm>
#include <limits>

#include "cloud/auth_verifier.hpp"
#include "company/account_error.hpp"
#include "company/uuid_forms.hpp"
#include "device_verification_ui/dialog_content.hpp"
#include "device_verification_ui/native_prompt.hpp"

namespace velmar::company_device {
namespace {

namespace asio = boost::asio;
namespace doc = document_crypto;
namespace ui = device_verification_ui;
using company::sign_in_again;
using Checked = Result<Ok, NativeError>;

// `decode_card` looks for this before any parsing, so text of another kind is turned away early.
constexpr std::string_view kCardPrefix = "VelmarDocumentCard1:";

bool same_scope(const doc::DocumentKeyScope& a, const doc::DocumentKeyScope& b) { return a == b; }

// Saturates instead of wrapping: a `now` one millisecond past the maximum minus `kApprovalLifeMs`
// gives the maximum, where a plain sum would wrap to 0 and look long expired.
std::uint64_t approval_expiry(std::uint64_t now) {
  return now > std::numeric_limits<std::uint64_t>::max() - kApprovalLifeMs ? std::numeric_limits<std::uint64_t>::max()
                                                                           : now + kApprovalLifeMs;
}

// The ledger's two-minute review window runs on the controller's clock.
class SetupDocumentClock final : public doc::DocumentClock {
 public:
  explicit SetupDocumentClock(std::shared_ptr<const DirectoryClock> clock) : clock_(std::move(clock)) {}
  std::uint64_t wall_ms() const override {
    auto now = company_directory::now_ms(*clock_);
    // The interface returns a bare number, so a failed reading is reported as 0. The steps in
    // `execute` call `now_ms` themselves and pass its error on.
    return now ? now.value() : 0;
  }
  instant monotonic() const override { return clock_->monotonic(); }

 private:
  std::shared_ptr<const DirectoryClock> clock_;
};

// The review sheet for a ledger change: the ledger's request as the sheet
// core's content.
Result<ui::NativeDialogContent, NativeError> review_content(const doc::DocumentReviewRequest& request) {
  return ui::NativeDialogContent::document_inner(request.id, request.expected, request.text, std::nullopt,
                                                 request.kind, request.comparison);
}

// The sheet's answer, awaited on the blocking pool; closed from this side
// once the action's flag is set or its two minutes are over.
asio::awaitable<Result<ui::NativeUiApproval, NativeError>> sheet_waiter(asio::thread_pool& pool,
                                                                        ui::NativePrompt prompt, Flag cancelled,
                                                                        std::shared_ptr<WaitClock> clock) {
  // `wait_owned` consumes the prompt, while the closure's call operator is const; holding the
  // prompt through a shared pointer lets the closure move it out. The closure can therefore do its
  // work only once.
  auto wait = [prompt = std::make_shared<ui::NativePrompt>(std::move(prompt)), cancelled, clock] {
    return std::optional<ui::NativeUiOutcome>(std::move(*prompt).wait_owned(cancelled, *clock));
  };
  std::optional<ui::NativeUiOutcome> outcome;
  // An exception from the pool or the sheet leaves no outcome and becomes the unavailable error,
  // so that it does not escape into `execute`.
  try {
    auto waiting = Runtime::on_blocking_pool(pool, std::move(wait));
    outcome = co_await std::move(waiting);
  } catch (...) {
    outcome.reset();
  }
  if (!outcome) co_return fail(document_unavailable());
  // A refusal, a closed sheet or an approval without its data all end the same way; only a
  // complete approval goes on.
  if (outcome->kind != ui::NativeUiOutcome::Kind::Approved || !outcome->approval) co_return fail(sign_in_again());
  co_return *outcome->approval;
}

DocumentDisplay display_of(const doc::DocumentKeyScope& scope, const doc::DocumentCard& card,
                           const doc::DocumentTrustSummary& summary) {
  // All three conditions are needed: two verified devices and a local approval without an approved
  // recovery still give "prepared". `trust_for_scope` hands out a ledger only for "verified".
  const bool verified = summary.local_approved && summary.verified_devices != 0 && summary.recovery_approved;
  return {scope.company_id(), scope.user_id(), verified ? "verified" : "prepared", scope.device_id(), card.wire(),
          summary.verified_devices, summary.recovery_recipient, summary.recovery_approved};
}

// What the keys step hands on: the ledger opened with the own card.
struct OpenedLedger {
  doc::DocumentTrust trust;
  doc::DocumentCard card;
};
using SharedLedger = std::shared_ptr<OpenedLedger>;

}  // namespace

NativeError storage_error() {
  return NativeError::io_message("Document key setup", std::nullopt,
                                 "Document keys or approvals could not be accessed securely. Try an explicit check.");
}

NativeError document_unavailable() { return cloud::auth_verifier::unavailable(); }

DocumentDisplay DocumentDisplay::unprepared(const doc::DocumentKeyScope& scope) {
  return {scope.company_id(), scope.user_id(), "unprepared", std::nullopt, std::nullopt, 0, std::nullopt, false};
}

// Keeps the company, user, device and card, which do not depend on the members, and takes back
// everything that rests on approvals. It works on a copy, so the stored display is unchanged.
DocumentDisplay DocumentDisplay::stale() const {
  DocumentDisplay out = *this;
  out.state = "prepared";
  out.verified_devices = 0;
  out.recovery_recipient.reset();
  out.recovery_approved = false;
  return out;
}

Json DocumentDisplay::to_json() const {
  Json out = Json::object();
  out["companyId"] = company::uuid_text(company);
  out["userId"] = company::uuid_text(user);
  out["state"] = state;
  // Absent values are written as null, so every key is present in each state.
  out["deviceId"] = device ? Json(company::uuid_text(*device)) : Json(nullptr);
  out["card"] = card ? Json(*card) : Json(nullptr);
  out["verifiedDevices"] = verified_devices;
  out["recoveryRecipient"] = recovery_recipient ? Json(*recovery_recipient) : Json(nullptr);
  out["recoveryApproved"] = recovery_approved;
  return out;
}

// Ties the three sources together: the receipt, the lease and the directory must all still agree
// with the scope. It waits for nothing, so it can be repeated after each wait and inside blocking
// steps.
Checked DocumentContext::check(const DirectoryClock& clock) const {
  // No receipt check means nothing vouches for this device's receipt.
  if (!check_receipt) return fail(sign_in_again());
  VELMAR_TRY_VOID(check_receipt());
  VELMAR_TRY_VOID(cloud::AuthPermit(lease->lifetime()).check());
  VELMAR_TRY(const auto* snapshot, directory.snapshot());
  // The lease must still stand on this clock and also belong to this directory; either alone would
  // allow a directory and a lease from different sessions.
  if (!lease_stands(*lease, clock) || !directory.matches_lease(*lease)) return fail(sign_in_again());
  if (static_cast<std::uint8_t>(snapshot->environment) != scope.environment() ||
      snapshot->account_id != scope.company_id())
    return fail(sign_in_again());
  VELMAR_TRY(const auto binding, lease->verified_binding());
  // The binding holds the user id as text, so the scope's id is put into the same form before
  // comparing. A lease without a verified binding fails too.
  if (!binding || binding->userId != company::uuid_text(scope.user_id())) return fail(sign_in_again());
  return Ok{};
}

Result<std::vector<trust::Uuid>, NativeError> DocumentContext::users(const DirectoryClock& clock) const {
  VELMAR_TRY_VOID(check(clock));
  VELMAR_TRY(const auto* snapshot, directory.snapshot());
  std::vector<trust::Uuid> users;
  for (const auto& member : snapshot->members)
    if (member.state == trust::MemberState::active) users.push_back(member.user);
  // Sorted because `status` compares whole lists: members read as B, A and later as A, B must
  // count as unchanged.
  std::sort(users.begin(), users.end());
  return users;
}

// Takes the context and the clock by value, so the coroutine frame owns them for as long as the
// pair check runs.
asio::awaitable<Checked> DocumentContext::pair(DocumentContext context, std::shared_ptr<const DirectoryClock> clock) {
  if (auto now = context.check(*clock); !now) co_return now;
  auto paired = check_pair(context.lease, context.load_credential, clock);
  if (auto checked = co_await std::move(paired); !checked) co_return checked;
  // The sign-in may have ended or the directory moved on during the wait, so the result of the
  // first check no longer counts and everything is checked again.
  if (auto permit = cloud::AuthPermit(context.lease->lifetime()).check(); !permit) co_return permit;
  co_return context.check(*clock);
}

Result<doc::DocumentCard, NativeError> decode_card(std::string_view text) {
  if (text.size() < kCardPrefix.size() || text.substr(0, kCardPrefix.size()) != kCardPrefix)
    return fail(sign_in_again());
  auto card = doc::DocumentCard::from_wire(text);
  // Only unreadable text is answered with the sign-in-again error; every other decoding failure is
  // reported as a storage error.
  if (!card) return fail(card.error() == doc::CardFailure::Text ? sign_in_again() : storage_error());
  return std::move(card).value();
}

DocumentSetup::Operation::Operation(Operation&& other) noexcept
    : slot_(std::move(other.slot_)), capture_(std::move(other.capture_)), committed_(other.committed_) {
  // The destructor calls `drop` only while this pointer is set. Without the reset, a moved-from
  // operation could end the action that its new owner is still running.
  other.capture_.setup.reset();
}

DocumentSetup::Operation::~Operation() {
  if (capture_.setup) capture_.setup->drop(*this);
}

Checked DocumentSetup::Capture::check(const DocumentContext& context) const {
  VELMAR_TRY_VOID(context.check(*setup->parts_.clock));
  // The flag is read without the state lock, so a cancelled action stops here before it has to
  // take the lock.
  if (cancelled->load()) return fail(sign_in_again());
  const auto now = setup->parts_.clock->monotonic();
  // All of these must hold at once: the deadline is ahead, no `invalidate` has raised the
  // generation, and the current request is still this one. The outer result tells whether the
  // state could be reached at all; failing that counts as not standing.
  auto standing = setup->state_.with([&](State& state) {
    return now < deadline && state.generation == generation && state.current && state.current->request == request;
  });
  if (!standing || !*standing) return fail(sign_in_again());
  return Ok{};
}

std::shared_ptr<DocumentSetup> DocumentSetup::make(Parts parts) {
  return std::shared_ptr<DocumentSetup>(new DocumentSetup(std::move(parts)));
}

Result<DocumentSetup::Operation, NativeError> DocumentSetup::begin(const trust::Uuid& request) {
  if (!doc::is_v4(request)) return fail(sign_in_again());
  // The slot is taken before the state is touched and then moves into the operation, which holds
  // it until `drop`.
  auto slot = TryGate::try_take(gate_);
  if (!slot) return fail(NativeError::busy("Document key setup"));
  const auto now = parts_.clock->monotonic();
  auto begun = state_.with([&](State& state) -> Result<Capture, NativeError> {
    // Expired entries go first, so that they neither block their own id nor count towards the
    // limit below.
    std::erase_if(state.recent, [&](const auto& entry) { return entry.second <= now; });
    // A remembered id is refused whether it was begun before or cancelled ahead of its begin, so
    // one request id cannot run twice within `kRequestMemory`.
    if (std::any_of(state.recent.begin(), state.recent.end(), [&](const auto& entry) { return entry.first == request; }))
      return fail(sign_in_again());
    // A full memory refuses new requests instead of pushing out an older one, whose id could then
    // be used again too early.
    if (state.current || state.recent.size() >= kRememberedRequests) return fail(NativeError::busy("Document key setup"));
    state.recent.emplace_back(request, now + kRequestMemory);
    auto flag = new_flag();
    state.current = Current{flag, request};
    // The capture fixes the generation and the deadline at this moment. The time limit covers the
    // whole action, including the time the sheet is open.
    return Capture{shared_from_this(), request, state.generation, flag, now + kDocumentActionLimit};
  });
  if (!begun) return fail(sign_in_again());
  if (!*begun) return fail(std::move(*begun).error());
  return Operation(std::move(slot), std::move(*begun).value());
}

void DocumentSetup::cancel(const trust::Uuid& request) {
  const auto until = parts_.clock->monotonic() + kRequestMemory;
  state_.with(
      [&](State& state) {
        if (state.current && state.current->request == request) {
          // Only sets the flag; `current` stays until the operation itself is dropped, so no other
          // action can begin while this one winds down. Its id was already remembered by `begin`.
          state.current->cancelled->store(true);
        } else if (state.recent.size() < kRememberedRequests) {
          // Remembered, so that a cancel ahead of its action's begin still stops it.
          state.recent.emplace_back(request, until);
        }
        return true;
      },
      true);
}

void DocumentSetup::invalidate() noexcept {
  state_.with(
      [](State& state) {
        // The running action's capture still holds the old number, so both its next check and its
        // `commit` fail even if its work finishes normally.
        ++state.generation;
        state.selected.reset();
        if (state.current) state.current->cancelled->store(true);
        return true;
      },
      true);
}

void DocumentSetup::drop(Operation& operation) noexcept {
  // Set after a success as well: copies of the capture may still be held by work on the pool, and
  // the flag tells them that the action is over.
  operation.capture_.cancelled->store(true);
  state_.with([&](State& state) {
    if (state.current && state.current->request == operation.capture_.request) {
      state.current.reset();
      // An action that ends without a commit also clears the selection left by an earlier one,
      // since `begin` does not touch it. After a failed change, `status` therefore shows
      // "unprepared" until a later action commits.
      if (!operation.committed_) state.selected.reset();
    }
    return true;
  });
  // Released last: if it came before `current` is cleared, a new `begin` could take the slot and
  // still be told that the setup is busy.
  operation.slot_.reset();
}

// Tests and stores under one lock, so a cancel or an invalidation comes either before it and is
// seen, or after it and acts on the stored selection. The context is not checked here; the caller
// does that just before.
Checked DocumentSetup::commit(Operation& operation, std::shared_ptr<const Selected> selected) {
  const Capture& capture = operation.capture_;
  auto stored = state_.with([&](State& state) {
    if (state.generation != capture.generation || !state.current || state.current->request != capture.request ||
        capture.cancelled->load())
      return false;
    state.selected = std::move(selected);
    // Tells `drop` to leave the selection in place.
    operation.committed_ = true;
    return true;
  });
  if (!stored || !*stored) return fail(cloud::auth_verifier::denied());
  return Ok{};
}

Result<DocumentDisplay, NativeError> DocumentSetup::status(const DocumentContext& context) {
  VELMAR_TRY_VOID(context.check(*parts_.clock));
  VELMAR_TRY(const auto users, context.users(*parts_.clock));
  const auto now = parts_.clock->monotonic();
  auto shown = state_.with([&](State& state) -> Result<DocumentDisplay, NativeError> {
    const auto& selected = state.selected;
    // The lifetime is compared as well as the scope, so a selection made under an earlier sign-in
    // of the same user is not shown.
    if (!selected || !same_scope(selected->scope, context.scope) || selected->permit != context.lease->lifetime())
      return DocumentDisplay::unprepared(context.scope);
    VELMAR_TRY_VOID(cloud::AuthPermit(selected->permit).check());
    // Whole seconds, rounded down: 4.9 seconds count as 4. The display turns stale only when the
    // age exceeds the limit by a full second.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - selected->captured_at).count();
    if (selected->users != users || age > kFreshDisplaySeconds) return selected->display.stale();
    return selected->display;
  });
  if (!shown) return fail(sign_in_again());
  return std::move(*shown);
}

// Tells two cases apart: an error when the permit or the state fails, and an empty value when
// there is no verified selection for this scope and lifetime.
Result<std::optional<doc::DocumentTrust>, NativeError> DocumentSetup::trust_for_scope(
    const doc::DocumentKeyScope& scope, const cloud::AuthPermit& permit) {
  VELMAR_TRY_VOID(permit.check());
  auto found = state_.with([&](State& state) -> std::shared_ptr<const Selected> {
    const auto& selected = state.selected;
    if (!selected || !same_scope(selected->scope, scope) || selected->display.state != "verified" ||
        selected->permit != permit.lifetime())
      return nullptr;
    // Only the shared pointer leaves the lock; the ledger is cloned afterwards, so the clone does
    // not hold up other callers, and a selection replaced meanwhile stays alive until it is done.
    return selected;
  });
  if (!found) return fail(sign_in_again());
  if (!*found) return std::optional<doc::DocumentTrust>();
  VELMAR_TRY_VOID(permit.check());
  return std::optional<doc::DocumentTrust>((*found)->trust.clone());
}

asio::awaitable<Result<DocumentDisplay, NativeError>> DocumentSetup::execute(
    std::shared_ptr<DocumentSetup> setup, trust::Uuid request, DocumentAction action, DocumentContext context,
    std::shared_ptr<ui::SheetHost> host) {
  auto begun = setup->begin(request);
  if (!begun) co_return fail(std::move(begun).error());
  // From here on, every early return destroys the operation, which drops it and frees the setup
  // for the next request.
  Operation operation = std::move(begun).value();
  const auto clock = setup->parts_.clock;
  const auto ledger_clock = std::make_shared<const SetupDocumentClock>(clock);
  // Only `PrepareDocument` takes the `prepare` branch; the other actions need an existing key and
  // end as "unprepared" without one.
  const bool load_only = !std::holds_alternative<PrepareDocument>(action);
  // Awaited work is named first: the compiler destroys some temporaries of
  // an awaited expression twice.
  auto pairing = DocumentContext::pair(context, clock);
  if (auto paired = co_await operation.wait<Ok>(context, std::move(pairing)); !paired)
    co_return fail(std::move(paired).error());

  // Runs on the blocking pool and captures what it needs by value. An empty pointer means that
  // loading found no key, which is an answer and not an error.
  auto keys_step = [keys = setup->parts_.keys, load_only, ledger_clock](const DocumentContext& ctx)
      -> Result<SharedLedger, NativeError> {
    std::optional<doc::DocumentSecret> secret;
    if (load_only) {
      auto loaded = doc::DocumentKeys::load(*keys, ctx.scope);
      if (!loaded) return fail(storage_error());
      if (!*loaded) return SharedLedger();
      secret.emplace(std::move(**loaded));
    } else {
      auto prepared = doc::DocumentKeys::prepare(*keys, ctx.scope);
      if (!prepared) return fail(storage_error());
      secret.emplace(std::move(prepared).value());
    }
    const doc::CardBytes signed_card = secret->sign_document_card();
    // The secret keys are wiped as soon as the card is signed.
    secret.reset();
    // The card is read back from the signed bytes, and the ledger is opened with that decoded
    // form, which is also the one displayed later.
    auto card = doc::DocumentCard::decode(doc::as_chars(signed_card));
    if (!card) return fail(storage_error());
    auto trust = doc::DocumentTrust::open(ctx.storage, ctx.scope, card.value(), ledger_clock);
    if (!trust) return fail(storage_error());
    return std::make_shared<OpenedLedger>(OpenedLedger{std::move(trust).value(), std::move(card).value()});
  };
  auto keying = operation.blocking<SharedLedger>(context, std::move(keys_step));
  auto keyed_result = co_await std::move(keying);
  if (!keyed_result) co_return fail(std::move(keyed_result).error());
  const SharedLedger keyed = std::move(keyed_result).value();
  // A verify, revoke, replace or recovery action stops here too, before any sheet is shown.
  if (!keyed) co_return DocumentDisplay::unprepared(context.scope);

  auto users = context.users(*clock);
  if (!users) co_return fail(std::move(users).error());
  const auto first_users = users.value();

  // Builds the step for a given member list, since it runs twice: before a change and at the end.
  // The time is read when the step runs, so waiting for a pool thread does not make it old.
  auto summary_step = [keyed, clock](std::vector<trust::Uuid> members) {
    return [keyed, clock, members = std::move(members)](const DocumentContext&)
               -> Result<doc::DocumentTrustSummary, NativeError> {
      auto now = company_directory::now_ms(*clock);
      if (!now) return fail(std::move(now).error());
      auto summary = keyed->trust.summary(members, now.value());
      if (!summary) return fail(storage_error());
      return std::move(summary).value();
    };
  };
  auto summarising = operation.blocking<doc::DocumentTrustSummary>(context, summary_step(first_users));
  auto summary = co_await std::move(summarising);
  if (!summary) co_return fail(std::move(summary).error());

  if (!std::holds_alternative<LoadDocument>(action)) {
    // Every change below is prepared against the revision this first summary saw.
    const std::uint64_t revision = summary.value().revision;
    using Pending = std::shared_ptr<std::optional<doc::PendingDocumentApproval>>;
    auto change_step = [keyed, clock, action, revision, members = first_users](const DocumentContext&)
        -> Result<Pending, NativeError> {
      auto now_read = company_directory::now_ms(*clock);
      if (!now_read) return fail(std::move(now_read).error());
      const std::uint64_t now = now_read.value(), expires = approval_expiry(now);
      auto& trust = keyed->trust;
      // Two layers of error: the outer one carries a bad card's own error to the caller unchanged,
      // while the inner one is the ledger's refusal and becomes a storage error.
      auto prepared = [&]() -> Result<Result<doc::PendingDocumentApproval, doc::TrustFailure>, NativeError> {
        if (std::holds_alternative<PrepareDocument>(action)) return trust.setup(revision, now, expires);
        if (const auto* verify = std::get_if<VerifyDocument>(&action)) {
          VELMAR_TRY(const auto card, decode_card(verify->card));
          return trust.compare(card, revision, members, now, expires);
        }
        if (const auto* revoke = std::get_if<RevokeDocument>(&action)) {
          VELMAR_TRY(const auto card, decode_card(revoke->card));
          return trust.revoke_card(card, revision, now);
        }
        if (const auto* replace = std::get_if<ReplaceDocument>(&action)) {
          VELMAR_TRY(const auto old_card, decode_card(replace->old_card));
          VELMAR_TRY(const auto new_card, decode_card(replace->new_card));
          return trust.replace_cards(old_card, new_card, revision, members, now, expires);
        }
        // The last alternative left, as loading never gets here. An action added without its own
        // branch above would make `std::get` throw.
        return trust.recovery(std::get<ApproveRecovery>(action).recipient, revision, now, expires);
      }();
      if (!prepared) return fail(std::move(prepared).error());
      if (!prepared.value()) return fail(storage_error());
      // Shared so that both the dialog and the later approve step reach the same pending change;
      // the optional inside lets that step take it out exactly once.
      return std::make_shared<std::optional<doc::PendingDocumentApproval>>(std::move(prepared.value()).value());
    };
    auto changing = operation.blocking<Pending>(context, std::move(change_step));
    auto pending = co_await std::move(changing);
    if (!pending) co_return fail(std::move(pending).error());
    const Pending change = std::move(pending).value();

    auto request_shown = (*change)->dialog();
    if (!request_shown) co_return fail(std::move(request_shown).error());
    auto content = review_content(request_shown.value());
    if (!content) co_return fail(std::move(content).error());
    auto prompt = ui::NativePrompt::start(std::move(host), std::move(content).value());
    if (!prompt) co_return fail(std::move(prompt).error());
    // The sheet shares the action's cancel flag, so `cancel` and `invalidate` reach it while the
    // blocking thread is waiting for the user.
    auto waiting = sheet_waiter(*setup->parts_.blocking, std::move(prompt).value(), operation.capture().cancelled,
                                setup->parts_.sheet_clock);
    auto answered = co_await operation.wait<ui::NativeUiApproval>(context, std::move(waiting));
    if (!answered) co_return fail(std::move(answered).error());
    const ui::NativeUiApproval approval = answered.value();

    // The sheet may have been open for a while. Pairing is repeated and the members are read
    // again, so the approval is judged on the present members and not on those from before the
    // sheet.
    auto repairing = DocumentContext::pair(context, clock);
    if (auto paired = co_await operation.wait<Ok>(context, std::move(repairing)); !paired)
      co_return fail(std::move(paired).error());
    auto approving_users = context.users(*clock);
    if (!approving_users) co_return fail(std::move(approving_users).error());

    auto approve_step = [keyed, clock, change, approval, members = approving_users.value(),
                         capture = operation.capture()](const DocumentContext& ctx) -> Result<Ok, NativeError> {
      auto now = company_directory::now_ms(*clock);
      if (!now) return fail(std::move(now).error());
      // Lets the ledger ask during the approval whether the action still stands. It holds its own
      // copies of the capture and the context, and turns any failure into `NotAllowed`.
      const doc::WriteGuard guard = [capture, ctx]() -> Result<Ok, doc::TrustFailure> {
        if (!capture.check(ctx)) return fail(doc::TrustFailure::NotAllowed);
        return Ok{};
      };
      if (!*change) return fail(storage_error());
      auto taken = std::move(**change);
      // A moved-from optional still counts as filled, so it is emptied explicitly; a second run
      // would then stop at the test above.
      change->reset();
      const doc::DocumentSheetApproval sheet{approval.kind, approval.id, approval.code};
      if (!keyed->trust.approve_guarded(std::move(taken), sheet, members, now.value(), guard))
        return fail(storage_error());
      return Ok{};
    };
    auto approving = operation.blocking<Ok>(context, std::move(approve_step));
    if (auto approved = co_await std::move(approving); !approved) co_return fail(std::move(approved).error());
  }

  // Loading passes through here as well, so no action ends on a pairing checked only at its start.
  auto final_pairing = DocumentContext::pair(context, clock);
  if (auto paired = co_await operation.wait<Ok>(context, std::move(final_pairing)); !paired)
    co_return fail(std::move(paired).error());
  auto last_users = context.users(*clock);
  if (!last_users) co_return fail(std::move(last_users).error());
  // The first summary predates the change; the display must show the ledger as the approval left
  // it, for the members read just now.
  auto resummarising = operation.blocking<doc::DocumentTrustSummary>(context, summary_step(last_users.value()));
  auto last_summary = co_await std::move(resummarising);
  if (!last_summary) co_return fail(std::move(last_summary).error());
  // `commit` looks only at the request, the generation and the flag, so the receipt, lease and
  // deadline are checked here, right before it.
  if (auto now = operation.capture().check(context); !now) co_return fail(std::move(now).error());

  const DocumentDisplay display = display_of(context.scope, keyed->card, last_summary.value());
  // Stores a clone of the ledger along with the lifetime and capture time by which `status` later
  // judges whether the display may still be shown.
  auto selected = std::make_shared<const Selected>(Selected{keyed->trust.clone(), first_users, display,
                                                            clock->monotonic(), context.lease->lifetime(),
                                                            context.scope});
  if (auto committed = setup->commit(operation, std::move(selected)); !committed)
    co_return fail(std::move(committed).error());
  if (auto now = operation.capture().check(context); !now) co_return fail(std::move(now).error());
  co_return display;
}

}  // namespace velmar::company_device
