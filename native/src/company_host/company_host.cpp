/*
 * Keeps one attachment and the selection made under it behind lock_, and drops both together when
 * their time ends. attach_verified_account sets the deadline and generation; commit then installs
 * a job's directory and keys in the chat session and records them only if that succeeded. A
 * detached thread sleeps until next_wait() says to look again, then calls expire_membership(),
 * which clears or suspends; attaching, clearing and committing wake it through Changes. clear() is
 * the shared way out for expiry, revocation, invalidation and replacement. Where both locks are
 * needed, lock_ is taken before the one in Changes.
 */
#include "company_host/company_host.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "company/account_error.hpp"
#include "support/start_thread.hpp"
#include "trust/now_ms.hpp"
#include "trust/random_uuid.hpp"
#include "trust/uuid_forms.hpp"

namespace velmar::company_host {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

nanoseconds capped(nanoseconds remaining) { return std::min<nanoseconds>(remaining, kAttachmentLimit); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // The test subtracts because the unsigned sum would wrap: with a five below the maximum and b =
  // 10, the result is the maximum, not 4.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Runs `fn` for the state; an exception leaving it marks the state poisoned.
template <class Fn>
auto poisoning(bool& poisoned, Fn&& fn) {
  try {
    return fn();
  } catch (...) {
    // The failed call may have left its change half made, so the mark outlasts the exception:
    // attaching, projection and commit refuse once it is set.
    poisoned = true;
    throw;
  }
}

}  // namespace

// Registered on the attached lease's signed-in lifetime; lives exactly as
// long as its attachment.
class CompanyHost::Revoker final : public cloud::AuthRevocationTarget {
 public:
  // The host is held weakly because it owns the attachment that owns this object; a strong pointer
  // would close a cycle.
  Revoker(std::weak_ptr<CompanyHost> host, std::shared_ptr<cloud::AuthLifetime> lifetime)
      : host_(std::move(host)), lifetime_(std::move(lifetime)) {}

  void revoke() noexcept override {
    if (auto host = host_.lock()) host->revoke_lifetime(*lifetime_);
  }

 private:
  std::weak_ptr<CompanyHost> host_;
  std::shared_ptr<cloud::AuthLifetime> lifetime_;
};

void CompanyHost::Changes::send() {
  {
    std::lock_guard guard(lock);
    ++version;
  }
  changed.notify_all();
}

void CompanyHost::Changes::close() {
  {
    std::lock_guard guard(lock);
    closed = true;
  }
  changed.notify_all();
}

CompanyHost::CompanyHost(DirectoryClient directory_client, HostRuntime runtime, HostClocks clocks)
    : directory_client_(std::move(directory_client)),
      runtime_(std::move(runtime)),
      clocks_(std::move(clocks)),
      chat_(std::make_shared<trust::NativeChatSession>(
          trust::ChatClocks{[readings = clocks_.readings] { return trust::peer::unix_ms(readings->wall()); },
                            clocks_.waits})),
      selection_gate_(TryGate::create(kSelectionPermits, "Company selection")),
      authorization_gate_(TryGate::create(kAuthorizationPermits, "Chat authorization")),
      changes_(std::make_shared<Changes>()) {}

std::shared_ptr<CompanyHost> CompanyHost::create(DirectoryClient directory_client, HostRuntime runtime,
                                                 HostClocks clocks) {
  std::shared_ptr<CompanyHost> host(
      new CompanyHost(std::move(directory_client), std::move(runtime), std::move(clocks)));
  // Without a thread for the task the host still refuses a lapsed
  // attachment at every use; nothing else waits on the task.
  auto started = start_detached("company host expiry",
                                [weak = std::weak_ptr<CompanyHost>(host), changes = host->changes_,
                                 waits = host->clocks_.waits] { run_expiry(weak, changes, waits); });
  if (!started.ok())
    report_escaped_failure("company host expiry", std::make_exception_ptr(std::runtime_error(started.error().text())));
  return host;
}

CompanyHost::~CompanyHost() {
  invalidate();
  changes_->close();
}

// Holds the host weakly but the channel strongly: the sleeping thread does not keep the host
// alive, yet can still wait on the channel after the host is gone and see it closed.
void CompanyHost::run_expiry(std::weak_ptr<CompanyHost> weak, std::shared_ptr<Changes> changes,
                             std::shared_ptr<WaitClock> waits) {
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard guard(changes->lock);
      if (changes->closed) return;
      // Noted before the state is read: if an attach moves version from 4 to 5 after this, the
      // wait below finds 5 != 4 and ends at once instead of sleeping on a stale time.
      seen = changes->version;
    }
    WaitClock::duration wait{};
    {
      // The strong pointer lives for this block only; held through the sleep, it would delay the
      // host's destructor by up to ten minutes.
      auto host = weak.lock();
      if (!host) return;
      wait = host->next_wait();
    }
    std::unique_lock guard(changes->lock);
    const bool woken = waits->wait_until(guard, changes->changed, waits->now() + wait,
                                         [&] { return changes->closed || changes->version != seen; });
    if (changes->closed) return;
    // Released before the host is touched: clear() sends a change and the destructor closes the
    // channel, and both take this same non-recursive mutex.
    guard.unlock();
    if (woken) continue;
    auto host = weak.lock();
    if (!host) return;
    host->expire_membership();
  }
}

WaitClock::duration CompanyHost::next_wait() {
  std::lock_guard guard(lock_);
  if (!state_.current) return kAttachmentLimit;
  const auto& current = *state_.current;
  WaitClock::duration wait = kAttachmentLimit;
  if (current.active && !current.active->suspended) {
    const auto until = current.active->directory.expires_at();
    // An unusable directory gives an end of 0 and so no wait, which has expire_membership()
    // suspend the peers straight away; once suspended, only the attachment's deadline counts.
    const std::uint64_t end = until.ok() ? until.value() : 0;
    const std::uint64_t now = trust::peer::unix_ms(clocks_.readings->wall());
    wait = milliseconds(end > now ? end - now : 0);
  }
  const auto monotonic = clocks_.readings->monotonic();
  const WaitClock::duration to_deadline =
      current.deadline > monotonic ? current.deadline - monotonic : WaitClock::duration::zero();
  return std::min(wait, to_deadline);
}

// Expects lock_ held. The lifetime is dereferenced unchecked because attach_verified_account lets
// no lease in without one. The monotonic deadline still ends an attachment when the wall clock has
// been set back.
bool CompanyHost::ended(const Current& current) const {
  return current.lease->is_expired_at(clocks_.readings->wall()) || current.lease->lifetime()->invalidated() ||
         clocks_.readings->monotonic() >= current.deadline;
}

void CompanyHost::clear() {
  // The running job shares this flag, so it is set before the slot lets go of it; a late commit
  // also finds no slot and is refused.
  if (state_.job) state_.job->flag->cancelled = true;
  state_.job.reset();
  chat_->invalidate();
  state_.current.reset();
  changes_->send();
}

void CompanyHost::invalidate() noexcept {
  std::lock_guard guard(lock_);
  clear();
}

void CompanyHost::revoke_lifetime(const cloud::AuthLifetime& lifetime) noexcept {
  std::lock_guard guard(lock_);
  // Only the attachment of this very lifetime: a later one on another stays.
  if (state_.current && state_.current->lease->lifetime().get() == &lifetime) clear();
}

void CompanyHost::expire_membership() {
  std::lock_guard guard(lock_);
  if (!state_.current) return;
  auto& current = *state_.current;
  if (ended(current)) {
    clear();
    return;
  }
  if (!current.active || current.active->suspended || current.active->directory.snapshot().ok()) return;
  // Whether the session could suspend them or not, the selection is not
  // used again until a commit replaces it.
  static_cast<void>(poisoning(poisoned_, [&] { return chat_->suspend_peers(current.active->session_id); }));
  current.active->suspended = true;
}

Result<Ok, NativeError> CompanyHost::attach_verified_account(Lease lease) {
  if (!lease || !lease->verified_binding().ok()) return fail(company::sign_in_again());
  const auto wall = clocks_.readings->wall();
  const auto& lifetime = lease->lifetime();
  if (!lifetime || lease->is_expired_at(wall) || lifetime->invalidated()) return fail(company::sign_in_again());
  const auto monotonic = clocks_.readings->monotonic();
  VELMAR_TRY(auto remaining, lease->remaining_lifetime_at(wall));
  // A lease with 45 minutes left gets 600 s here, one with 90 s left gets 90 s. This end runs on
  // the monotonic clock; the second reading below yields the wall-clock end that commit puts in
  // the chat scope.
  const auto deadline = monotonic + capped(remaining);
  const auto now_wall = clocks_.readings->wall();
  const std::uint64_t now_ms = trust::peer::unix_ms(now_wall);
  VELMAR_TRY(auto remaining_again, lease->remaining_lifetime_at(now_wall));
  const auto lasting = capped(remaining_again);
  const auto lasting_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(lasting).count());
  const std::uint64_t expires_at_ms = saturating_add(now_ms, lasting_ms);

  auto revoker = std::make_shared<Revoker>(weak_from_this(), lifetime);
  const cloud::AuthPermit permit(lifetime);
  VELMAR_TRY_VOID(permit.attach_revocation_target(revoker));

  std::lock_guard guard(lock_);
  if (poisoned_) return fail(company::sign_in_again());
  // The target was registered before lock_ was taken, and a revocation in between finds this
  // attachment not yet in place to clear, so the permit is checked again now that revoke_lifetime
  // must wait.
  VELMAR_TRY_VOID(permit.check());
  // An equal serial is refused as well, so attaching the lease in force again changes nothing;
  // after a clear there is no serial to beat.
  if (state_.current && state_.current->lease->serial() >= lease->serial()) return fail(company::sign_in_again());
  clear();
  state_.current = Current{std::nullopt,           deadline,      std::move(lease), std::move(revoker),
                           trust::random_uuid_v4(), expires_at_ms, ++attachments_};
  changes_->send();
  return Ok{};
}

Result<CompanyProjection, NativeError> CompanyHost::projection() {
  std::lock_guard guard(lock_);
  if (poisoned_ || !state_.current || !state_.current->active) return fail(company::sign_in_again());
  const auto& current = *state_.current;
  const auto& active = *current.active;
  if (ended(current) || active.suspended) return fail(company::sign_in_again());
  VELMAR_TRY(auto snapshot, active.directory.snapshot());
  VELMAR_TRY(auto binding, current.lease->verified_binding());
  const auto user = trust::parse_uuid_text(binding->userId, trust::UrnPrefix::lower_case);
  if (!user) return fail(company::sign_in_again());
  CompanyProjection projection;
  for (const auto& member : snapshot->members) {
    if (member.state == trust::MemberState::active)
      projection.people.push_back({member.name, member.user, member.role});
  }
  projection.company = snapshot->account_id;
  projection.generation = current.generation;
  projection.user = *user;
  return projection;
}

Result<CompanyReceipt, NativeError> CompanyHost::commit(const Uuid& job_id, const Uuid& generation,
                                                       const std::optional<Uuid>& previous,
                                                       company_directory::VerifiedCompanyDirectory directory,
                                                       CompanyKeys keys, const trust::TrustRead& read,
                                                       company_directory::LoadCredential load_credential) {
  // Tested without the lock to turn away a lapsed directory early, and again below, since it may
  // lapse while waiting for lock_.
  VELMAR_TRY_VOID(directory.snapshot());
  std::lock_guard guard(lock_);
  if (poisoned_) return fail(company::sign_in_again());
  if (!state_.job || state_.job->id != job_id || state_.job->flag->cancelled) return fail(company::sign_in_again());
  // Each attach and commit draws a new generation, so a job begun before either one cannot
  // overwrite what came after it.
  if (!state_.current || state_.current->generation != generation) return fail(company::sign_in_again());
  auto& current = *state_.current;
  if (ended(current)) return fail(company::sign_in_again());
  VELMAR_TRY(auto snapshot, directory.snapshot());
  VELMAR_TRY(auto binding, current.lease->verified_binding());
  const auto user = trust::parse_uuid_text(binding->userId, trust::UrnPrefix::lower_case);
  if (!user) return fail(company::sign_in_again());
  // The keys belong to this directory and this user.
  if (!keys.identity || !keys.store || keys.company != snapshot->account_id ||
      keys.environment != snapshot->environment || keys.identity->user() != *user)
    return fail(company::sign_in_again());
  if (!read.check().ok()) return fail(company::sign_in_again());
  const auto wall = clocks_.readings->wall();
  auto membership =
      trust::AccountMembership::from_verified_snapshot(*snapshot, trust::peer::unix_ms(wall), clocks_.waits);
  if (!membership.ok()) return fail(company::sign_in_again());
  // Jobs never renew the lease: the lease in force is the attached one, and
  // the attachment keeps its end.
  const auto& in_force = current.lease;
  if (in_force->is_expired_at(wall)) return fail(company::sign_in_again());
  VELMAR_TRY_VOID(in_force->remaining_lifetime_at(wall));
  const trust::VerifiedScope scope{snapshot->account_id, current.epoch, current.expires_at_ms,
                                   snapshot->environment};

  auto shared_membership = std::make_shared<trust::SharedMembership>(std::move(membership).value());
  auto installed = poisoning(poisoned_, [&]() -> Result<Uuid, trust::ChatError> {
    // Without a previous selection the session is installed afresh; another company, or no
    // selection held, means a switch; the same company means a refresh.
    if (!previous)
      return chat_->install_verified_session(scope, keys.identity, keys.store, shared_membership);
    if (!current.active || snapshot->account_id != current.active->keys.company)
      return chat_->switch_verified_company(*previous, scope, keys.identity, keys.store, shared_membership);
    const auto& held = current.active->keys;
    // A refresh hands the chat session only the snapshot, so the identity and store must already
    // be the ones installed.
    const bool same_keys = held.identity && held.identity->user() == keys.identity->user() &&
                           held.identity->device() == keys.identity->device() &&
                           held.identity->public_key() == keys.identity->public_key() && held.store == keys.store;
    if (!same_keys) return fail(trust::ChatError{trust::ChatErrorKind::Unverified});
    return chat_->refresh_verified_membership(*previous, *snapshot);
  });
  // A returned error leaves the previous selection recorded and does not poison the host; an
  // exception from the chat session does.
  if (!installed.ok()) return fail(company::sign_in_again());

  current.generation = trust::random_uuid_v4();
  // Recorded after the chat session accepted it, with lock_ held throughout, so both name the same
  // selection; the final false lifts an earlier suspension.
  current.active = Active{std::move(directory), std::move(keys), std::move(load_credential), installed.value(), false};
  state_.job->flag->finished = true;
  // Wakes the expiry thread, which may be sleeping towards the previous directory's end.
  changes_->send();
  return CompanyReceipt{scope.company, current.generation};
}

}  // namespace velmar::company_host
