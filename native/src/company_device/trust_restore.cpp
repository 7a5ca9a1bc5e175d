/*
 * Restores a device's chat trust ledger in the background and hands the result to whoever waits on
 * the job. restore captures the selected device as a scope, takes a restoration and a storage
 * permit and spawns a task; the task proves the session, reads the ledger on the blocking pool,
 * proves the session again and publishes one outcome. The job handle, the task and the result
 * share the restoration permit, and handle and task share the abandoned flag. The scope is checked
 * again at each hand-over, so a changed selection makes the result unusable even after it has been
 * delivered.
 */
#include "company_device/trust_restore.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include "company/account_error.hpp"
#include "support/runtime.hpp"
#include "support/coroutine_frames.hpp"

namespace velmar::company_device {
namespace {

namespace asio = boost::asio;
using company::sign_in_again;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRestoreTick{50};
constexpr std::chrono::milliseconds kKeysTick{25};

// Only the error's code decides the kind and its text is dropped; RestoreFailure::error later
// builds the message for the caller.
RestoreFailure restore_failure_of(const NativeError& error) {
  return {error.code == NativeError::Code::CloudUnauthenticated ? RestoreFailure::Kind::Account
                                                                : RestoreFailure::Kind::Unavailable};
}

// Abandoned, past the deadline, or the scope no longer holds.
Result<Ok, NativeError> standing(const Flag& abandoned, Clock::time_point deadline, const DirectoryClock& clock,
                                 const RestoreScope& scope) {
  // Abandonment is tested first, so a job both dropped and expired reports sign-in-again. The
  // deadline itself already counts as expired.
  if (abandoned->load()) return fail(sign_in_again());
  if (clock.monotonic() >= deadline) return fail(restoration::unavailable());
  return scope.check();
}

// The session pair proven while the scope is re-checked every 50 ms.
asio::awaitable<Result<Ok, NativeError>> pair(Clock::time_point deadline, const RestoreScope& scope,
                                              const Flag& abandoned, const LoadCredential& load_credential,
                                              const std::shared_ptr<const DirectoryClock>& clock,
                                              std::shared_ptr<const void> keep) {
  using Proof = Result<Ok, NativeError>;
  // An ended job fails here, before a credential check is started.
  if (auto first = standing(abandoned, deadline, *clock, scope); !first) co_return first;
  auto ticking = [&]() -> std::optional<Proof> {
    if (auto now = standing(abandoned, deadline, *clock, scope); !now) return now;
    return std::nullopt;
  };
  // The reference arguments must outlive this wait; in body they belong to the task, which keep
  // also holds while a proof that lost the race runs on.
  auto proven =
      co_await race(check_pair(scope.device->lease(), load_credential, clock), ticking, kRestoreTick, std::move(keep));
  if (!proven) co_return proven;
  // race looks for an answer before it runs a due check, so a proof finishing 40 ms after the last
  // tick returns without a fresh one. This check closes that gap.
  co_return standing(abandoned, deadline, *clock, scope);
}

struct RestoreTask {
  RestoreScope scope;
  GatePermit storage;
  GatePermit slot;
  Flag abandoned;
  OutcomeSender<RestoreOutcome> sender;
  std::shared_ptr<ProtectedStore> store;
  LoadCredential load_credential;
  LedgerOpener open_ledger;
  trust::LocalTrustScope local;
  Clock::time_point deadline;
  JobPools pools;

  // The storage permit travels with the blocking read and comes back on every return path of open,
  // so the gate stays taken while the read is running, even if the job is abandoned meanwhile.
  struct Opened {
    Result<trust::TrustStore, RestoreFailure> ledger;
    GatePermit storage;
  };

  // Blocking: reads the record only while the job still stands.
  Opened open(GatePermit permit) const {
    if (auto now = standing(abandoned, deadline, *pools.clock, scope); !now)
      return {fail(restore_failure_of(now.error())), std::move(permit)};
    auto opened = open_ledger(store, local);
    if (!opened) return {fail(RestoreFailure{RestoreFailure::Kind::Chat, opened.error()}), std::move(permit)};
    return {std::move(opened).value(), std::move(permit)};
  }

  asio::awaitable<Result<std::shared_ptr<const RestoredTrust>, RestoreFailure>> body(std::shared_ptr<const void> self) {
    if (auto proven = co_await pair(deadline, scope, abandoned, load_credential, pools.clock, self); !proven)
      co_return fail(restore_failure_of(proven.error()));
    // Named: a lambda built inside a co_await expression is destroyed twice
    // by the compiler, and this one owns the storage permit.
    auto step = [this, permit = std::move(storage)]() mutable { return std::optional<Opened>(open(std::move(permit))); };
    auto opened = co_await Runtime::on_blocking_pool(*pools.blocking, std::move(step));
    // Back in the task, the permit stays out through the second proof, until run releases it.
    storage = std::move(opened->storage);
    if (!opened->ledger) co_return fail(opened->ledger.error());
    // The account may have changed during the ledger read, so the first proof does not cover what
    // was read.
    if (auto proven = co_await pair(deadline, scope, abandoned, load_credential, pools.clock, self); !proven)
      co_return fail(restore_failure_of(proven.error()));
    if (auto now = standing(abandoned, deadline, *pools.clock, scope); !now) co_return fail(restore_failure_of(now.error()));
    auto shared = std::make_shared<SharedTrustStore>();
    shared->store = std::move(opened->ledger).value();
    // The result holds its own reference to the restoration permit, so a place at that gate stays
    // occupied for as long as a restored trust is alive.
    co_return std::make_shared<const RestoredTrust>(RestoredTrust{scope, std::move(shared), slot});
  }

  static asio::awaitable<void> run(std::shared_ptr<RestoreTask> task) {
    RestoreOutcome outcome;
    try {
      auto restored = co_await task->body(task);
      if (restored) {
        outcome.trust = std::move(restored).value();
      } else {
        outcome.failure = restored.error();
      }
    } catch (...) {
      // Anything partly filled in is discarded, and the waiter still gets a published outcome.
      outcome = RestoreOutcome{};
    }
    // Released by hand and before publishing: a losing proof may keep the task alive for a while,
    // and a caller who sees the outcome should not find storage still held by this job.
    task->storage.reset();
    task->sender.publish(std::make_shared<const RestoreOutcome>(std::move(outcome)));
  }
};

}  // namespace

NativeError restoration::unavailable() {
  return NativeError::io_message("Restore chat verification", std::nullopt,
                                 "Device verification could not be restored. Try an explicit reload.");
}

NativeError RestoreFailure::error() const {
  switch (kind) {
    case Kind::Account:
      return sign_in_again();
    case Kind::Chat:
      return NativeError::io_message("Restore chat verification", std::nullopt, std::string(chat.message()));
    case Kind::Unavailable:
      break;
  }
  return restoration::unavailable();
}

// For callers already inside with_state, which pass the state in. The selection value is compared
// as well as the device, so choosing the same device again under a new selection ends the old
// scope.
Result<Ok, NativeError> RestoreScope::check_state(const VerifierState& state) const {
  VELMAR_TRY_VOID(device->check());
  const auto selected = state.selected.lock();
  if (!selected || state.selection != selection || selected != device) return fail(sign_in_again());
  return Ok{};
}

Result<Ok, NativeError> RestoreScope::check() const {
  const auto owner = verifier.lock();
  if (!owner) return fail(sign_in_again());
  auto checked = owner->with_state([&](VerifierState& state) { return check_state(state); });
  // Two results are nested here: the outer says whether with_state ran, the inner is the verdict
  // of check_state.
  if (!checked) return fail(restoration::unavailable());
  return std::move(*checked);
}

Result<Ok, NativeError> RestoredTrust::check_for(const std::weak_ptr<CompanyDeviceVerifier>& verifier,
                                                 const SharedDevice& device, const VerifierState& state) const {
  if (!same_verifier(verifier, scope.verifier) || device != scope.device) return fail(sign_in_again());
  return scope.check_state(state);
}

// Sets no deadline of its own; while the work runs, a scope that stops holding ends the wait. The
// owner pointer stays in the frame because pools refers into the verifier.
asio::awaitable<Result<SharedKeys, NativeError>> RestoredTrust::approved_keys(
    std::shared_ptr<const RestoredTrust> trust) {
  using Keys = Result<SharedKeys, NativeError>;
  if (auto now = trust->scope.check(); !now) co_return fail(std::move(now).error());
  const auto owner = trust->scope.verifier.lock();
  if (!owner) co_return fail(sign_in_again());
  const JobPools& pools = owner->parts().pools;
  company_host::LedgerReads reads{*pools.blocking, {pools.clock, steady_wait_clock()}};
  auto ticking = [&]() -> std::optional<Keys> {
    if (auto now = trust->scope.check(); !now) return Keys(fail(std::move(now).error()));
    return std::nullopt;
  };
  // Named before the await (see approved_keys_with).
  auto work = trust->scope.device->approved_keys_with(trust->store, owner->parts().authoriser, trust->slot, trust,
                                                      std::move(reads));
  auto keys = co_await race(std::move(work), ticking, kKeysTick, trust);
  if (!keys) co_return keys;
  // Covers keys that arrived between two 25 ms ticks; a failed answer has already gone back with
  // its own error.
  if (auto now = trust->scope.check(); !now) co_return fail(std::move(now).error());
  co_return keys;
}

// A moved-from handle has no flag left, so passing the job into wait does not abandon it.
TrustRestoreJob::~TrustRestoreJob() {
  if (abandoned_) abandoned_->store(true);
}

// Owns the job, so dropping this coroutine midway abandons the task. The flag is also set after a
// success, which is harmless: the outcome is already published and the restored trust checks its
// scope, not the flag.
asio::awaitable<Result<std::shared_ptr<const RestoredTrust>, NativeError>> TrustRestoreJob::wait(TrustRestoreJob job) {
  auto due = Clock::now();  // the first check at once
  for (;;) {
    // Real time only paces the checks, about one for every ten 5 ms pauses; the deadline is judged
    // on the job's own clock inside standing.
    const auto real_now = Clock::now();
    if (real_now >= due) {
      if (auto now = standing(job.abandoned_, job.deadline_, *job.clock_, job.scope_); !now)
        co_return fail(std::move(now).error());
      due = real_now + kRestoreTick;
    }
    const auto seen = job.outcome_->look();
    if (seen.value) {
      if (!seen.value->trust) co_return fail(seen.value->failure.error());
      if (auto now = seen.value->trust->scope.check(); !now) co_return fail(std::move(now).error());
      co_return seen.value->trust;
    }
    // Tested after the value, because a task that published also closes the channel when it goes.
    // Closed and empty means no outcome will come.
    if (seen.closed) co_return fail(restoration::unavailable());
    co_await pause(kWatchPeriod);
  }
}

Result<TrustRestoreJob, NativeError> restore(const std::shared_ptr<CompanyDeviceVerifier>& verifier,
                                             std::shared_ptr<ProtectedStore> store, LoadCredential load_credential) {
  auto scoped = verifier->with_state([&](VerifierState& state) -> Result<RestoreScope, NativeError> {
    auto selected = state.selected.lock();
    if (!selected) return fail(sign_in_again());
    RestoreScope scope{verifier, std::move(selected), state.selection};
    // check_state rather than check, which would enter with_state a second time from inside it.
    VELMAR_TRY_VOID(scope.check_state(state));
    return scope;
  });
  if (!scoped) return fail(restoration::unavailable());
  if (!*scoped) return fail(std::move(*scoped).error());
  RestoreScope scope = std::move(*scoped).value();
  auto local = trust::local_trust_scope(scope.device->scope(), *scope.device->identity());
  if (!local) return fail(restoration::unavailable());
  // Both gates refuse at once instead of queueing. If storage is busy, the restoration permit goes
  // back as this function returns.
  GatePermit slot = TryGate::try_take(verifier->restoration_gate());
  if (!slot) return fail(NativeError::busy("Restored chat verification results"));
  GatePermit storage = TryGate::try_take(verifier->storage_gate());
  if (!storage) return fail(NativeError::busy("Chat device storage"));
  const JobPools& pools = verifier->parts().pools;
  const auto deadline = pools.clock->monotonic() + kJobDeadline;
  Flag abandoned = new_flag();
  auto channel = std::make_shared<OutcomeChannel<RestoreOutcome>>();
  auto task = std::make_shared<RestoreTask>(RestoreTask{scope, std::move(storage), slot, abandoned,
                                                        OutcomeSender<RestoreOutcome>(channel), std::move(store),
                                                        std::move(load_credential), verifier->parts().open_ledger,
                                                        *local, deadline, pools});
  // race spawns its work on the same strand, so proof and polling do not run at the same moment
  // even with several pool threads.
  asio::co_spawn(asio::make_strand(pools.tasks), RestoreTask::run(std::move(task)), asio::detached);
  return TrustRestoreJob(std::move(scope), std::move(channel), std::move(abandoned), std::move(slot), deadline,
                         pools.clock);
}

}  // namespace velmar::company_device
