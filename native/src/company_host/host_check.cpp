/*
 * Decides whether the host's current selection, or a job still pending, may be relied on.
 * capture_current copies the selection into a HostCheck under the host lock, and check later
 * compares that copy with the host's live state. authorize adds the awaited proofs, the credential
 * pair and the ledger read, and suspends the selection when they fail. check_pending serves
 * running jobs instead, and check_receipt ties a finished job's receipt to a captured check.
 */
#include "company_host/host_check.hpp"

#include "cloud/auth_verifier.hpp"
#include "company/account_error.hpp"
#include "trust/uuid_forms.hpp"

namespace velmar::company_host {

namespace asio = boost::asio;

Result<HostCheck, NativeError> CompanyHost::capture_current() {
  HostCheck captured;
  {
    std::lock_guard guard(lock_);
    if (poisoned_ || !state_.current || !state_.current->active) return fail(company::sign_in_again());
    const auto& current = *state_.current;
    const auto& active = *current.active;
    VELMAR_TRY(auto snapshot, active.directory.snapshot());
    auto binding = current.lease->verified_binding();
    if (!binding.ok()) return fail(company::sign_in_again());
    const auto user = trust::parse_uuid_text(binding.value()->userId, trust::UrnPrefix::lower_case);
    if (!user) return fail(company::sign_in_again());
    // Taken last, so a capture refused by the tests above never uses up a permit.
    VELMAR_TRY(auto permit, TryGate::try_take(authorization_gate_));
    captured.generation_ = current.generation;
    captured.session_id_ = active.session_id;
    captured.company_ = snapshot->account_id;
    captured.environment_ = snapshot->environment;
    captured.user_ = *user;
    captured.keys_ = active.keys;
    captured.lease_ = current.lease;
    captured.load_credential_ = active.load_credential;
    captured.host_ = weak_from_this();
    // Shared, so copies of the HostCheck and the ledger read hold one permit between them, given
    // back when the last holder goes.
    captured.permit_ = std::make_shared<const TryGate::Permit>(std::move(permit));
    captured.clocks_ = clocks_;
    captured.blocking_ = runtime_.blocking;
  }
  // check locks lock_ itself, so it runs after the block above has released it. It also refuses a
  // suspended or expired selection, which the capture does not test.
  VELMAR_TRY_VOID(captured.check());
  return captured;
}

// Makes no awaited call, so it can be repeated cheaply around each await; any mismatch with the
// captured values is refused.
Result<Ok, NativeError> HostCheck::check() const {
  auto host = host_.lock();
  if (!host) return fail(company::sign_in_again());
  // host is declared before the guard, so the lock is released before this reference to the host
  // is dropped.
  std::lock_guard guard(host->lock_);
  if (host->poisoned_ || !host->state_.current || !host->state_.current->active) return fail(company::sign_in_again());
  const auto& current = *host->state_.current;
  const auto& active = *current.active;
  VELMAR_TRY(auto snapshot, active.directory.snapshot());
  if (active.suspended) return fail(company::sign_in_again());
  if (active.session_id != session_id_ || current.generation != generation_) return fail(company::sign_in_again());
  if (current.lease->is_expired_at(clocks_.readings->wall())) return fail(company::sign_in_again());
  // Reaching the deadline counts as past it: with a deadline of 500, a reading of 499 passes and
  // 500 is refused.
  if (clocks_.readings->monotonic() >= current.deadline) return fail(company::sign_in_again());
  if (snapshot->account_id != company_ || snapshot->environment != environment_) return fail(company::sign_in_again());
  // The very same shared ledger and identity, not equal copies.
  if (active.keys.store != keys_.store || active.keys.identity != keys_.identity) return fail(company::sign_in_again());
  // The captured keys must also fit the live snapshot and the user parsed from the lease's binding
  // at capture.
  if (keys_.company != snapshot->account_id || keys_.environment != snapshot->environment || !keys_.identity ||
      keys_.identity->user() != user_)
    return fail(company::sign_in_again());
  return Ok{};
}

// Takes its own copy of the check, so the work does not depend on the caller's object. The pair
// and standing checks run both before and after the ledger read, because either may change while
// it is awaited.
asio::awaitable<Result<Ok, NativeError>> HostCheck::authorize_work(HostCheck check) {
  // Arguments of awaited calls are named first (see the selection job).
  auto pairing = check_current_pair(check.lease_, check.load_credential_, check.clocks_.readings);
  auto pair = co_await std::move(pairing);
  if (!pair.ok()) co_return fail(pair.error());
  if (auto standing = check.check(); !standing.ok()) co_return fail(standing.error());
  if (!check.blocking_) co_return fail(company::sign_in_again());
  auto authorizing = check.keys_.authorize(check.user_, check.company_, check.environment_, check.permit_,
                                           LedgerReads{*check.blocking_, check.clocks_});
  auto authorized = co_await std::move(authorizing);
  if (!authorized.ok()) co_return fail(authorized.error());
  const auto read = authorized.value();
  auto repairing = check_current_pair(check.lease_, check.load_credential_, check.clocks_.readings);
  pair = co_await std::move(repairing);
  if (!pair.ok()) co_return fail(pair.error());
  if (auto standing = check.check(); !standing.ok()) co_return fail(standing.error());
  // The read was current when authorize returned it, but the second pair check was awaited since,
  // so it is confirmed once more.
  if (!read->check().ok()) co_return fail(company::sign_in_again());
  co_return Ok{};
}

// The standing check captures this, so the HostCheck must outlive the awaited call. A refusal by
// the first check returns at once and suspends nothing.
asio::awaitable<Result<Ok, NativeError>> HostCheck::authorize() const {
  if (auto standing = check(); !standing.ok()) co_return fail(standing.error());
  const auto deadline = clocks_.waits->now() + kAuthorizationLimit;
  auto watching = watch_work<Ok>(authorize_work(*this), [this] { return check(); }, clocks_.waits, deadline);
  auto watched = co_await std::move(watching);
  Result<Ok, NativeError> outcome = Ok{};
  if (watched.timed_out || watched.crashed || !watched.value)
    outcome = fail(cloud::auth_verifier::unavailable());
  else
    outcome = std::move(*watched.value);
  // Any failure past this point's watch suspends the selection, a timeout as much as a refusal.
  if (!outcome.ok()) suspend_if_current();
  co_return outcome;
}

void HostCheck::suspend_if_current() const {
  auto host = host_.lock();
  if (!host) return;
  std::lock_guard guard(host->lock_);
  if (!host->state_.current || !host->state_.current->active) return;
  auto& current = *host->state_.current;
  auto& active = *current.active;
  // An authorisation that began under an earlier selection must not suspend the one that has since
  // replaced it.
  if (current.generation != generation_ || active.session_id != session_id_) return;
  // The session refusing changes nothing: the selection is not used again.
  static_cast<void>(host->chat_->suspend_peers(active.session_id));
  // From here on check refuses this selection, for every HostCheck captured from it.
  active.suspended = true;
}

// Unlike HostCheck::check, this needs no active selection, since a first selection job runs before
// there is one.
Result<Ok, NativeError> check_pending(const std::weak_ptr<CompanyHost>& weak, const Uuid& job_id,
                                      const Uuid& generation) {
  auto host = weak.lock();
  if (!host) return fail(company::sign_in_again());
  std::lock_guard guard(host->lock_);
  if (host->poisoned_ || !host->state_.current) return fail(company::sign_in_again());
  const auto& current = *host->state_.current;
  if (current.generation != generation || host->ended(current)) return fail(company::sign_in_again());
  const auto& slot = host->state_.job;
  // If job B replaces job A, A fails here twice over: the slot holds B's id and A's flag is
  // cancelled.
  if (!slot || slot->id != job_id || slot->flag->cancelled) return fail(company::sign_in_again());
  return Ok{};
}

asio::awaitable<Result<Ok, NativeError>> CompanyHost::check_receipt(CompanyReceipt receipt,
                                                                    Result<HostCheck, NativeError> captured) {
  if (!captured.ok()) co_return fail(captured.error());
  const HostCheck check = std::move(captured).value();
  // The capture describes whatever is selected now, so a receipt for another company or generation
  // is refused before any awaited work.
  if (check.company() != receipt.company || check.generation() != receipt.generation)
    co_return fail(company::sign_in_again());
  // check is a local of this coroutine, which keeps it alive while authorize reads it through
  // this.
  auto authorizing = check.authorize();
  co_return co_await std::move(authorizing);
}

}  // namespace velmar::company_host
