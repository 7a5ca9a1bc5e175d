/*
 * Runs one device comparison from start to enrolment. begin_restored() takes the storage gate,
 * starts the ceremony under the verifier's state lock and records its id there;
 * verify_in_native_dialog() then shows the sheet, confirms the typed code, suspends the store's
 * native trust, enrols the pair on the blocking pool and resumes the trust into the store. Each
 * wait is raced against a periodic check, so a changed selection, a newer ceremony or a passed
 * deadline ends it early. When a comparison ends, its id is given back through cancel_pending() or
 * cleared on success.
 */
#include "company_device/device_ceremony.hpp"

#include <atomic>
#include <exception>
#include <utility>

#include "company/account_error.hpp"
#include "device_verification_ui/dialog_content.hpp"
#include "device_verification_ui/native_prompt.hpp"
#include "support/runtime.hpp"
#include "support/uuid_text.hpp"
#include "trust/account_membership.hpp"
#include "trust/shared_membership.hpp"

namespace velmar::company_device {
namespace {

namespace asio = boost::asio;
namespace ui = device_verification_ui;
using company::sign_in_again;
using Checked = Result<Ok, NativeError>;

constexpr std::chrono::seconds kSheetLimit{120};

Result<std::uint64_t, NativeError> unix_now(const DirectoryClock& clock) {
  auto now = company_directory::now_ms(clock);
  if (!now) return fail(verification_failed());
  return std::move(now).value();
}

// At most `limit` code points of valid UTF-8 text.
std::string first_code_points(const std::string& text, std::size_t limit) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The lead byte gives the length of the sequence, so a cut never falls inside a character.
    // With a limit of 2, a one-byte letter followed by a two-byte one moves the position to 1 and
    // then 3.
    at += lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
  }
  // A sequence cut short at the end of the text could carry the position past its size, hence the
  // bound.
  return text.substr(0, std::min(at, text.size()));
}

std::string shown_name(const trust::AccountDirectorySnapshot& snapshot, const trust::Uuid& user) {
  for (const auto& member : snapshot.members)
    if (member.user == user) return first_code_points(member.name, kShownNameLimit);
  // A user who is not among the snapshot's members still gets a label; the ids in the sheet text
  // tell the devices apart.
  return "Member";
}

// Closes the sheet when the ceremony ends, whichever way it ends.
struct SheetCloser {
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  ~SheetCloser() { cancel->store(true); }
};

// The sheet's answer, awaited on the blocking pool: Cancelled when this
// side closed it, Failed when the two minutes ran out.
asio::awaitable<ui::NativeUiOutcome> sheet_answer(asio::thread_pool& pool, ui::NativePrompt prompt,
                                                  std::shared_ptr<std::atomic<bool>> cancel,
                                                  std::shared_ptr<WaitClock> clock) {
  auto wait = [prompt = std::make_shared<ui::NativePrompt>(std::move(prompt)), cancel, clock] {
    const auto until = clock->now() + kSheetLimit;
    auto outcome = std::move(*prompt).wait_owned(cancel, *clock);
    // A cancel that arrives before the limit stays Cancelled. The same outcome at 120 s or later,
    // with the flag still unset, is the time limit and becomes Failed, so the caller reports a
    // failed verification and not a cancelled one.
    if (outcome.kind == ui::NativeUiOutcome::Kind::Cancelled && !cancel->load() && clock->now() >= until)
      outcome = ui::NativeUiOutcome::failed();
    return std::optional<ui::NativeUiOutcome>(outcome);
  };
  auto answer = co_await Runtime::on_blocking_pool(pool, std::move(wait));
  co_return *answer;
}

}  // namespace

// The store pointer is read from the parameter before restored_ takes it over. That holds because
// store_ is declared before restored_ in the class, and members are initialised in declaration
// order.
PendingVerification::PendingVerification(trust::VerificationCeremony ceremony,
                                         std::weak_ptr<CompanyDeviceVerifier> verifier, SharedDevice device,
                                         std::shared_ptr<const RestoredTrust> restored, GatePermit permit,
                                         const trust::Uuid& selection, const trust::Uuid& ceremony_id)
    : ceremony_(std::move(ceremony)),
      verifier_(std::move(verifier)),
      device_(std::move(device)),
      store_(restored->store),
      permit_(std::move(permit)),
      selection_(selection),
      ceremony_id_(ceremony_id),
      restored_(std::move(restored)) {}

// Takes the live mark from the source, so that only the last holder gives the ceremony slot back.
// Without it, the destructor of a moved-from object would cancel the comparison that had just been
// handed on.
PendingVerification::PendingVerification(PendingVerification&& other) noexcept
    : ceremony_(std::move(other.ceremony_)),
      verifier_(std::move(other.verifier_)),
      device_(std::move(other.device_)),
      store_(std::move(other.store_)),
      permit_(std::move(other.permit_)),
      selection_(other.selection_),
      ceremony_id_(other.ceremony_id_),
      restored_(std::move(other.restored_)),
      live_(std::exchange(other.live_, false)) {}

// cancel_pending() goes back to the verifier, so this must not run while its state is locked.
PendingVerification::~PendingVerification() {
  if (!live_) return;
  if (auto owner = verifier_.lock()) owner->cancel_pending(ceremony_id_);
}

VerificationWaiter::~VerificationWaiter() {
  if (auto owner = verifier_.lock()) owner->cancel_pending(ceremony_id_);
}

Result<Ok, NativeError> PendingVerification::check_state(const VerifierState& state) const {
  VELMAR_TRY_VOID(check_selection(state, device_, selection_, ceremony_id_));
  // The restored trust has to belong to this very verifier and device, not merely be valid in
  // itself; trust restored for an earlier selection is refused here.
  if (!same_verifier(restored_->scope.verifier, verifier_) || restored_->scope.device != device_)
    return fail(sign_in_again());
  return restored_->scope.check_state(state);
}

Result<Ok, NativeError> PendingVerification::check_current(MonotonicPoint deadline) const {
  // The deadline itself counts as too late.
  if (device_->clock()->monotonic() >= deadline) return fail(verification_failed());
  const auto owner = verifier_.lock();
  if (!owner) return fail(sign_in_again());
  // Two results are nested here: the outer one fails when with_state() could not run the check,
  // the inner one is the check's own answer and is passed on unchanged.
  auto checked = owner->with_state([&](VerifierState& state) { return check_state(state); });
  if (!checked) return fail(verification_failed());
  return std::move(*checked);
}

// Also serves as the periodic check while the sheet is open. It has no deadline, and it fails once
// the ceremony has been consumed, so the steps after the confirmation use check_state() or
// check_current().
Result<trust::VerificationCeremony::Shown, NativeError> PendingVerification::display() const {
  const auto owner = verifier_.lock();
  if (!owner) return fail(sign_in_again());
  auto checked = owner->with_state([&](VerifierState& state) { return check_state(state); });
  if (!checked) return fail(verification_failed());
  VELMAR_TRY_VOID(std::move(*checked));
  if (!ceremony_) return fail(sign_in_again());
  auto now = unix_now(*device_->clock());
  if (!now) return fail(std::move(now).error());
  auto shown = ceremony_->display(*now);
  if (!shown) return fail(verification_failed());
  return std::move(shown).value();
}

Result<Ok, NativeError> VerificationWaiter::check_current(MonotonicPoint deadline, const DirectoryClock& clock) const {
  if (clock.monotonic() >= deadline) return fail(verification_failed());
  const auto device = device_.lock();
  if (!device) return fail(sign_in_again());
  // Only a waiter that was given restored trust checks it; if that trust has since been released,
  // the comparison is over. The scope is checked before with_state() is entered, not inside it.
  if (restored_) {
    const auto restored = restored_->lock();
    if (!restored) return fail(sign_in_again());
    VELMAR_TRY_VOID(restored->scope.check());
  }
  const auto owner = verifier_.lock();
  if (!owner) return fail(sign_in_again());
  auto checked = owner->with_state(
      [&](VerifierState& state) { return check_selection(state, device, selection_, ceremony_id_); });
  if (!checked) return fail(verification_failed());
  return std::move(*checked);
}

asio::awaitable<Result<Ok, NativeError>> PendingVerification::current_pair(MonotonicPoint deadline,
                                                                           PairCheck pair_check) const {
  // Checked once before the race, so that a comparison that is already stale does not start a pair
  // check at all.
  if (auto now = check_current(deadline); !now) co_return now;
  auto ticking = [&]() -> std::optional<Checked> {
    if (auto now = check_current(deadline); !now) return now;
    return std::nullopt;
  };
  // The check may outlive this call when a tick ends it first.
  auto held = std::make_shared<const PairCheck>(std::move(pair_check));
  // The last argument keeps the callable alive for as long as the raced work runs, since its
  // coroutine may still use what the callable captured.
  co_return co_await race((*held)(device_), ticking, kApprovedCheckEvery, held);
}

Result<PendingVerification, NativeError> begin_restored(const std::shared_ptr<CompanyDeviceVerifier>& verifier,
                                                        const trust::VerificationCard& peer,
                                                        const std::shared_ptr<const RestoredTrust>& restored) {
  VELMAR_TRY_VOID(restored->scope.check());
  // Taken before the state is touched: a call refused as busy leaves the id of the comparison
  // already running as it was. The permit then stays with the pending verification until that is
  // destroyed.
  GatePermit permit = TryGate::try_take(verifier->storage_gate());
  if (!permit) return fail(NativeError::busy("Chat device verification"));
  struct Begun {
    trust::VerificationCeremony ceremony;
    SharedDevice device;
    trust::Uuid selection;
    trust::Uuid ceremony_id;
  };
  // Built under the lock, wrapped after it: a pending verification that
  // went away inside it would lock the state again.
  auto begun = verifier->with_state([&](VerifierState& state) -> Result<Begun, NativeError> {
    SharedDevice device = state.selected.lock();
    if (!device) return fail(sign_in_again());
    VELMAR_TRY_VOID(device->check());
    // The trust must fit the device selected at this moment, so it is compared under the same lock
    // that read the selection.
    VELMAR_TRY_VOID(restored->check_for(verifier, device, state));
    auto now = unix_now(*device->clock());
    if (!now) return fail(std::move(now).error());
    auto snapshot = device->directory().snapshot();
    if (!snapshot) return fail(std::move(snapshot).error());
    auto membership = trust::AccountMembership::from_verified_snapshot(**snapshot, *now);
    if (!membership) return fail(verification_failed());
    auto shared = std::make_shared<trust::SharedMembership>(std::move(membership).value());
    auto local = trust::VerificationCard::from_native_identity(device->scope(), *device->identity());
    if (!local) return fail(verification_failed());
    auto ceremony = trust::VerificationCeremony::begin(*local, peer, std::move(shared), *now);
    if (!ceremony) return fail(verification_failed());
    const auto id = random_uuid_v4();
    // Replacing the id is what makes an earlier comparison stale, because its checks still pass
    // the old one. It is written only after the ceremony has begun, so a failed start leaves the
    // earlier comparison standing.
    state.ceremony_id = id;
    return Begun{std::move(ceremony).value(), std::move(device), state.selection, id};
  });
  if (!begun) return fail(verification_failed());
  if (!*begun) return fail(std::move(*begun).error());
  Begun parts = std::move(*begun).value();
  return PendingVerification(std::move(parts.ceremony), verifier, std::move(parts.device), restored, std::move(permit),
                             parts.selection, parts.ceremony_id);
}

std::string sheet_text(const trust::AccountDirectorySnapshot& snapshot, const trust::VerificationCard& local,
                       const trust::VerificationCard& other) {
  const std::string dot = " \u00b7 ";
  return "Company: " + uuid_text(local.company) + "\nYou: " + shown_name(snapshot, local.user) +
         "\nUser: " + uuid_text(local.user) + dot + "Device: " + uuid_text(local.device) +
         "\nOther person: " + shown_name(snapshot, other.user) + "\nUser: " + uuid_text(other.user) + dot +
         "Device: " + uuid_text(other.device);
}

// Control passes through the sheet, the approval, the confirmation, the suspension, the enrolment
// and the resumption, in that order. The pending verification is taken by value, so this call and
// the tasks it starts own it from here on.
asio::awaitable<Result<Ok, NativeError>> PendingVerification::verify_in_native_dialog(
    PendingVerification pending, std::shared_ptr<ui::SheetHost> host, PairCheck pair_check) {
  // Shared with the enrolment task, which may run on after this call ends.
  auto self = std::make_shared<PendingVerification>(std::move(pending));
  auto shown = self->display();
  if (!shown) co_return fail(std::move(shown).error());
  auto snapshot = self->device_->directory().snapshot();
  if (!snapshot) co_return fail(std::move(snapshot).error());
  auto content = ui::NativeDialogContent::verification(self->ceremony_id_, shown->digest,
                                                       sheet_text(**snapshot, shown->local, shown->other));
  if (!content) co_return fail(std::move(content).error());
  // Copied, not held: a verifier that goes away meanwhile ends the
  // comparison at its next check.
  std::optional<CompanyDeviceVerifier::Parts> copied;
  if (const auto owner = self->verifier_.lock()) copied = owner->parts();
  if (!copied) co_return fail(sign_in_again());
  const JobPools pools = copied->pools;
  const EnrolPair enrol = copied->enrol;
  const auto sheet_clock = copied->sheet_clock;
  copied.reset();
  // The reference stays valid because `self` holds the device, which holds the clock.
  const DirectoryClock& clock = *self->device_->clock();

  ui::NativeUiOutcome outcome;
  {
    auto prompt = ui::NativePrompt::start(std::move(host), std::move(content).value());
    if (!prompt) co_return fail(std::move(prompt).error());
    // Lives only in this block: leaving it sets the cancel flag, on an early return as well, so
    // the blocking wait does not keep the sheet open after a failed check.
    SheetCloser closer;
    using Answer = Result<ui::NativeUiOutcome, NativeError>;
    // Wraps the plain outcome in a Result, so that the wait and the periodic check give the race
    // the same type.
    auto answered = [](asio::awaitable<ui::NativeUiOutcome> wait) -> asio::awaitable<Answer> {
      co_return co_await std::move(wait);
    };
    auto ticking = [&]() -> std::optional<Answer> {
      // Only the success of display() matters here; the code it returns is dropped.
      if (auto now = self->display(); !now) return Answer(fail(std::move(now).error()));
      return std::nullopt;
    };
    auto got = co_await race(
        answered(sheet_answer(*pools.blocking, std::move(prompt).value(), closer.cancel, sheet_clock)), ticking,
        kSheetCheckEvery, self);
    if (!got) co_return fail(std::move(got).error());
    outcome = *got;
  }
  if (outcome.kind == ui::NativeUiOutcome::Kind::Cancelled) co_return fail(NativeError::cancelled());
  // An approval that carries no value has no code to confirm, so it fails like a refusal.
  if (outcome.kind != ui::NativeUiOutcome::Kind::Approved || !outcome.approval)
    co_return fail(verification_failed());

  // Needed although `self` gives the slot back too: the enrolment task shares `self` and can keep
  // it alive after this call returns. The waiter belongs to this frame alone, so an early end
  // still gives the slot back at once.
  VerificationWaiter waiter(self->verifier_, self->device_, self->selection_, self->ceremony_id_, self->restored_);
  // One deadline covers all the steps that follow. With the approval taken at 100 s on the
  // monotonic clock, each check from 105 s on fails.
  const auto deadline = clock.monotonic() + kAfterApproval;
  if (auto again = self->display(); !again) co_return fail(std::move(again).error());
  // The approval must name this ceremony before its code is used.
  if (outcome.approval->id != self->ceremony_id_ || outcome.approval->kind != 0) co_return fail(ui::unavailable());
  if (auto pair = co_await self->current_pair(deadline, pair_check); !pair) co_return pair;

  auto now = unix_now(clock);
  if (!now) co_return fail(std::move(now).error());
  if (!self->ceremony_) co_return fail(sign_in_again());
  // Confirming uses the ceremony up. It is moved out and the member emptied first, so a failed
  // code cannot be tried again on the same ceremony.
  auto ceremony = std::move(*self->ceremony_);
  self->ceremony_.reset();
  auto confirmed = std::move(ceremony).confirm_independent_comparison(outcome.approval->code, *now);
  if (!confirmed) co_return fail(verification_failed());
  // Keeps the sum below from wrapping round to an expiry in the past. At 1,000 ms the expiry is
  // 2,592,001,000 ms.
  if (*now > UINT64_MAX - kPairLifetimeMs) co_return fail(verification_failed());
  const std::uint64_t expires_at = *now + kPairLifetimeMs;

  struct Enrolment {
    std::optional<trust::VerifiedDevicePair> pair;
    std::optional<trust::NativeTrustSuspension> suspended;
  };
  // Shared, because the blocking step may still use the pair and the suspended trust after this
  // frame has gone.
  auto enrolment = std::make_shared<Enrolment>();
  enrolment->pair.emplace(std::move(confirmed).value());
  {
    const auto owner = self->verifier_.lock();
    if (!owner) co_return fail(sign_in_again());
    auto suspended = owner->with_state([&](VerifierState& state) -> Checked {
      VELMAR_TRY_VOID(self->check_state(state));
      // The state is locked first and the store second, here and at the resumption; taking them
      // the other way round elsewhere could deadlock. Neither lock is held by this function during
      // the enrolment, which works on the suspended state.
      std::lock_guard store_lock(self->store_->mutex);
      auto taken = self->store_->store.suspend_native();
      if (!taken) return fail(verification_failed());
      enrolment->suspended.emplace(std::move(taken).value());
      return Ok{};
    });
    if (!suspended) co_return fail(verification_failed());
    if (!*suspended) co_return fail(std::move(*suspended).error());
  }

  // Blocking: enrols while the comparison still stands, writing the record.
  auto approve = [self, enrolment, enrol, expires_at, now = *now, deadline]() -> std::optional<Checked> {
    if (auto current = self->check_current(deadline); !current) return current;
    // The pair is moved into the call, so this step can run only once.
    auto enrolled = enrol(std::move(*enrolment->pair), enrolment->suspended->state(), expires_at, now);
    enrolment->pair.reset();
    if (!enrolled) return Checked(fail(verification_failed()));
    // Checked again because the write may be slow: an enrolment that returns 5.1 s after the
    // approval is still reported as failed.
    return self->check_current(deadline);
  };
  auto watched = [](asio::thread_pool& pool, decltype(approve) step) -> asio::awaitable<Checked> {
    std::optional<Checked> done;
    // An exception from the pool or the enrolment becomes the ordinary verification failure
    // instead of leaving this coroutine.
    try {
      done = co_await Runtime::on_blocking_pool(pool, std::move(step));
    } catch (...) {
      done.reset();
    }
    if (!done) co_return fail(verification_failed());
    co_return std::move(*done);
  };
  auto waiting = [&]() -> std::optional<Checked> {
    // Uses the waiter's weak references, so the watch itself does not keep the device, the trust
    // or the verifier alive.
    if (auto current = waiter.check_current(deadline, clock); !current) return current;
    return std::nullopt;
  };
  if (auto enrolled = co_await race(watched(*pools.blocking, std::move(approve)), waiting, kApprovedCheckEvery, self);
      !enrolled)
    co_return enrolled;
  // The session may have changed during the write, so the pair is checked once more before the
  // store gets its trust back.
  if (auto pair = co_await self->current_pair(deadline, pair_check); !pair) co_return pair;

  const auto owner = self->verifier_.lock();
  if (!owner) co_return fail(sign_in_again());
  auto resumed = owner->with_state([&](VerifierState& state) -> Checked {
    VELMAR_TRY_VOID(self->check_state(state));
    // The last look at the clock is made under the state lock, so no wait for that lock comes
    // between it and the resumption.
    if (clock.monotonic() >= deadline) return fail(verification_failed());
    std::lock_guard store_lock(self->store_->mutex);
    auto back = std::move(*enrolment->suspended).resume_into(self->store_->store);
    enrolment->suspended.reset();
    if (!back) return fail(verification_failed());
    // Cleared only after the trust is back in the store; the ceremony is then finished and its
    // checks no longer hold.
    state.ceremony_id.reset();
    return Ok{};
  });
  if (!resumed) co_return fail(verification_failed());
  co_return std::move(*resumed);
}

}  // namespace velmar::company_device
