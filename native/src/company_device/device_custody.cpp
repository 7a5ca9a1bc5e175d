/*
 * Prepares or loads this device's chat key for a signed-in user and company, as a background job
 * with a deadline. start() takes two gate permits and spawns a CustodyJob, which fetches the
 * verified directory, uses the keyring on the blocking pool and publishes one JobResult;
 * DeviceKeyJob::wait() polls for it. The account, the lease and the stored credential are checked
 * again after each slow step, since a sign-out can happen during it. A finished PreparedDevice
 * repeats these checks whenever its card, descriptor or keys are asked for.
 */
#include "company_device/device_custody.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include <exception>
#include <utility>

#include "cloud/auth_provider.hpp"
#include "company/account_error.hpp"
#include "company/uuid_forms.hpp"
#include "support/runtime.hpp"

namespace velmar::company_device {
namespace {

namespace asio = boost::asio;
using company::sign_in_again;
using trust::KeyError;
using trust::KeyErrorKind;

// A lease without a lifetime could not be watched for sign-out, so it counts as ended.
bool ended(const cloud::TokenLease& lease) { return !lease.lifetime() || lease.lifetime()->invalidated(); }

// Only an unauthenticated error keeps its meaning, and wait() turns it into the sign-in-again
// error. The rest, a passed deadline included, become Unavailable and lose their detail.
JobResult job_failure_of(const NativeError& error) {
  return {error.code == NativeError::Code::CloudUnauthenticated ? JobResult::Kind::Account
                                                                : JobResult::Kind::Unavailable};
}

// Runs one stage against the job's watch, which is asked every kWatchPeriod. `keep` holds what the
// stage uses, in case the watch ends the race while the stage still runs.
template <class T>
asio::awaitable<Result<T, NativeError>> bounded(JobWatch w, asio::awaitable<Result<T, NativeError>> stage,
                                                std::shared_ptr<const void> keep) {
  auto check = [&w]() -> std::optional<Result<T, NativeError>> {
    if (auto ended = watch(w)) return Result<T, NativeError>(fail(std::move(*ended)));
    return std::nullopt;
  };
  auto result = co_await race(std::move(stage), check, kWatchPeriod, std::move(keep));
  // A stage can finish between two ticks just as the account ends, so its result is dropped here.
  // The deadline is not looked at again: a stage that finished keeps its result.
  if (w.abandoned->load() || w.lifetime->invalidated()) co_return fail(sign_in_again());
  co_return result;
}

// The stored credential, loaded while this frame keeps the loader alive.
asio::awaitable<Result<cloud_session::NativeSessionCredential, NativeError>> load_holding(
    std::shared_ptr<const LoadCredential> loader) {
  co_return co_await (*loader)();
}

struct Scoped {
  VerifiedCompanyDirectory directory;
  trust::KeyScope scope;
};

// The user the lease was issued to.
Result<trust::Uuid, NativeError> lease_user(const cloud::TokenLease& lease) {
  // A binding whose user id is not a readable uuid is treated like a lost session.
  VELMAR_TRY(auto binding, lease.verified_binding());
  auto user = company::parse_uuid_text(binding->userId);
  if (!user) return fail(sign_in_again());
  return *user;
}

}  // namespace

KeyOperation device_key_operation() {
  return [](const trust::DeviceKeys& keys, const trust::KeyScope& scope,
            bool load) -> Result<std::optional<trust::DeviceIdentity>, KeyError> {
    // Loading may find no identity, which is a success without a device; preparing gives an
    // identity or an error.
    if (load) return keys.load(scope);
    VELMAR_TRY(auto identity, keys.prepare(scope));
    return std::optional<trust::DeviceIdentity>(std::move(identity));
  };
}

// The returned function owns a share of the client, so the fetch can be called after the caller
// has let go of it.
DirectoryFetch fetch_with(std::shared_ptr<const company_directory::CompanyDirectoryClient> client) {
  return [client = std::move(client)](const trust::Uuid& company, Lease lease, LoadCredential load) {
    return client->fetch(company, std::move(lease), std::move(load));
  };
}

NativeError key_error(KeyError error) {
  return NativeError::io_message("Access chat device key", std::nullopt, std::string(error.message()));
}

NativeError unavailable() {
  return NativeError::io_message("Prepare chat device", std::nullopt,
                                 "Device preparation could not complete. Try again.");
}

NativeError verification_failed() {
  return NativeError::io_message("Verify chat device", std::nullopt,
                                 "Device verification could not complete. Compare the devices again.");
}

bool lease_stands(const cloud::TokenLease& lease, const DirectoryClock& clock) {
  // Expiry is compared with the wall clock, while job deadlines use the monotonic one and so do
  // not move when the system time is set.
  return !ended(lease) && !lease.is_expired_at(clock.wall());
}

// An ended account is reported ahead of a late job, so the user is told to sign in and not to try
// again. The lifetime must not be null; start() ensures that by refusing a lease that does not
// stand.
std::optional<NativeError> watch(const JobWatch& w) {
  if (w.abandoned->load() || w.lifetime->invalidated()) return sign_in_again();
  if (w.clock->monotonic() >= w.deadline) return w.late();
  return std::nullopt;
}

asio::awaitable<Result<Ok, NativeError>> check_pair(Lease lease, LoadCredential load_credential,
                                                    std::shared_ptr<const DirectoryClock> clock) {
  const auto lifetime = lease->lifetime();
  if (!lifetime || lifetime->invalidated()) co_return fail(sign_in_again());
  // The loader outlives this call when the lifetime ends first: the load
  // runs on to its end and its result is dropped.
  auto loader = std::make_shared<const LoadCredential>(std::move(load_credential));
  auto credential = co_await cloud::auth_provider::cancellable(lifetime, load_holding(std::move(loader)));
  // Looked at before the credential's own error: a load cut off by sign-out should say so, not
  // report a failed load.
  if (lifetime->invalidated()) co_return fail(sign_in_again());
  if (!credential) co_return fail(std::move(credential).error());
  // The lease may have expired while the credential was loading.
  if (!lease_stands(*lease, *clock)) co_return fail(sign_in_again());
  auto binding = lease->verified_binding();
  // Catches a stored credential that now belongs to another session than the lease.
  if (!binding || !(*binding)->matches(*credential)) co_return fail(sign_in_again());
  if (lifetime->invalidated()) co_return fail(sign_in_again());
  co_return Ok{};
}

// The lease, the directory, the key scope and the identity must all agree on one user, and the
// directory and scope on one company and environment. One that differs means the account changed,
// so the device is refused.
Result<Ok, NativeError> PreparedDevice::check() const {
  if (!lease_stands(*lease_, *clock_)) return fail(sign_in_again());
  VELMAR_TRY(const auto* snapshot, directory_.snapshot());
  VELMAR_TRY(const trust::Uuid user, lease_user(*lease_));
  if (snapshot->environment != scope_.environment() || snapshot->account_id != scope_.company())
    return fail(sign_in_again());
  if (user != scope_.user() || user != identity_->user()) return fail(sign_in_again());
  return Ok{};
}

Result<DeviceDescriptor, NativeError> PreparedDevice::descriptor() const {
  // Checked at each request, because a device that was valid when prepared may outlive its
  // session.
  VELMAR_TRY_VOID(check());
  auto fingerprint = scope_.fingerprint(*identity_);
  if (!fingerprint) return fail(key_error(fingerprint.error()));
  return DeviceDescriptor{scope_.environment(), scope_.company(), scope_.user(), identity_->device(),
                          identity_->public_key(), *fingerprint};
}

Result<trust::VerificationCard, NativeError> PreparedDevice::verification_card() const {
  VELMAR_TRY_VOID(check());
  auto card = trust::VerificationCard::from_native_identity(scope_, *identity_);
  if (!card) return fail(verification_failed());
  return std::move(card).value();
}

// Lets the keys out only after the trust ledger has been read and the device has been checked
// before, during and after that read.
asio::awaitable<Result<SharedKeys, NativeError>> PreparedDevice::approved_keys_with(
    std::shared_ptr<SharedTrustStore> store, std::optional<company_host::Authoriser> authoriser, GatePermit permit,
    std::shared_ptr<const void> keep, company_host::LedgerReads reads) const {
  using Read = Result<company_host::SharedTrustRead, NativeError>;
  if (auto checked = check(); !checked) co_return fail(std::move(checked).error());
  auto keys = std::make_shared<CompanyKeys>(
      CompanyKeys::verified_native(scope_.environment(), scope_.company(), identity_, std::move(store)));
  // The keys hold the result slot too, so it stays taken while they are in use, even after the
  // device has been dropped.
  keys->slot = slot_;
  if (authoriser) keys->authoriser = std::move(*authoriser);
  if (permit) keys->permit = std::move(permit);
  // Every 25 ms the device is checked again; the read goes on meanwhile.
  std::optional<NativeError> stale;
  auto ticking = [&]() -> std::optional<Read> {
    if (auto checked = check(); !checked) {
      // Kept apart from the read's error, so the caller learns that the account ended; other
      // failures of the read are reported as an invalid key.
      stale = std::move(checked).error();
      return Read(fail(*stale));
    }
    return std::nullopt;
  };
  // The keys and `keep` outlive this call when a check ends it first.
  std::shared_ptr<const void> held =
      std::make_shared<const std::pair<std::shared_ptr<const CompanyKeys>, std::shared_ptr<const void>>>(keys, keep);
  // Named before the await: the compiler destroys some temporaries of an
  // awaited expression twice.
  auto reading = keys->authorize(identity_->user(), scope_.company(), scope_.environment(), std::move(keep), reads);
  auto read = co_await race(std::move(reading), ticking, std::chrono::milliseconds(25), std::move(held));
  // Must come before the test of the read, which has also failed when a check ended the race and
  // would hide the real reason.
  if (stale) co_return fail(std::move(*stale));
  const NativeError unverified = key_error(KeyError{KeyErrorKind::Invalid});
  if (!read) co_return fail(unverified);
  // Covers the time between the last tick and the end of the read.
  if (auto checked = check(); !checked) co_return fail(std::move(checked).error());
  if (!(*read)->check()) co_return fail(unverified);
  co_return SharedKeys(std::move(keys));
}

DeviceKeyJob::~DeviceKeyJob() {
  // Tells the task to stop at its next check. A job that was moved from has no flag and leaves the
  // task alone.
  if (abandoned_) abandoned_->store(true);
}

// Takes the job by value, so ending the wait early destroys the job and abandons its task. The
// account and deadline are checked before the outcome on each round: a result that came too late
// is not handed out.
asio::awaitable<Result<SharedDevice, NativeError>> DeviceKeyJob::wait(DeviceKeyJob job) {
  for (;;) {
    if (job.abandoned_->load()) co_return fail(sign_in_again());
    if (!job.custody_.lock()) co_return fail(sign_in_again());
    if (!lease_stands(*job.lease_, *job.clock_)) co_return fail(sign_in_again());
    if (job.clock_->monotonic() >= job.deadline_) co_return fail(unavailable());
    const auto seen = job.outcome_->look();
    // Read before `closed`, so an outcome published just before the sender went away is still
    // delivered.
    if (seen.value) {
      const JobResult& result = *seen.value;
      switch (result.kind) {
        case JobResult::Kind::Account:
          co_return fail(sign_in_again());
        case JobResult::Kind::Key:
          co_return fail(key_error(result.key));
        case JobResult::Kind::Unavailable:
          co_return fail(unavailable());
        case JobResult::Kind::Device:
          // No device is a valid answer when loading: no key has been stored for this scope yet. A
          // device is checked once more, since time has passed since the task made it.
          if (result.device) {
            if (auto checked = result.device->check(); !checked) co_return fail(std::move(checked).error());
          }
          co_return result.device;
      }
    }
    if (seen.closed) co_return fail(unavailable());
    co_await pause(kWatchPeriod);
  }
}

std::shared_ptr<CompanyDeviceCustody> CompanyDeviceCustody::make(Parts parts) {
  // Must be owned by a shared pointer: start() hands out weak_from_this(), which would otherwise
  // be empty, and the jobs would then end with the sign-in-again error.
  return std::shared_ptr<CompanyDeviceCustody>(new CompanyDeviceCustody(std::move(parts)));
}

// One job's task: everything it owns, and its body.
struct CustodyJob {
  // start() fills these fields by position, so their order must match its initialiser.
  std::chrono::steady_clock::time_point deadline;
  Lease lease;
  DirectoryFetch fetch;
  LoadCredential load_credential;
  Flag abandoned;
  std::weak_ptr<CompanyDeviceCustody> custody;
  KeyOperation key_operation;
  trust::DeviceKeys store;
  JobPools pools;
  GatePermit key_permit;
  // Copies of this permit are also held by the DeviceKeyJob and the finished device, so the result
  // slot outlasts the task; the key permit stays with the task.
  GatePermit slot;
  OutcomeSender<JobResult> sender;
  trust::Uuid company;
  bool load = false;
  // Why the key scope was refused: reported as a key failure, not as the
  // stage's.
  std::optional<KeyError> scope_refused;

  JobWatch watcher() const {
    return {abandoned, lease->lifetime(), deadline, pools.clock, &unavailable};
  }

  asio::awaitable<Result<Scoped, NativeError>> stage_one() {
    auto directory = co_await fetch(company, lease, load_credential);
    if (!directory) co_return fail(std::move(directory).error());
    // The fetch took time, so the credential is compared with the lease again before the scope is
    // built from them.
    if (auto pair = co_await check_pair(lease, load_credential, pools.clock); !pair)
      co_return fail(std::move(pair).error());
    auto snapshot = directory->snapshot();
    if (!snapshot) co_return fail(std::move(snapshot).error());
    auto user = lease_user(*lease);
    if (!user) co_return fail(std::move(user).error());
    // The environment comes from the verified directory and the user from the lease; only the
    // company is the caller's.
    auto scope = trust::KeyScope::make((*snapshot)->environment, company, *user);
    if (!scope) {
      scope_refused = scope.error();
      co_return fail(key_error(scope.error()));
    }
    co_return Scoped{std::move(directory).value(), *scope};
  }

  asio::awaitable<Result<SharedDevice, NativeError>> stage_two(Scoped scoped,
                                                                std::optional<trust::DeviceIdentity> identity) {
    // The keyring step was not raced against the watch, so what stage one found has to be checked
    // again from the start.
    if (!custody.lock()) co_return fail(sign_in_again());
    if (auto pair = co_await check_pair(lease, load_credential, pools.clock); !pair)
      co_return fail(std::move(pair).error());
    if (auto snapshot = scoped.directory.snapshot(); !snapshot) co_return fail(std::move(snapshot).error());
    // Ends as a success with a null device.
    if (!identity) co_return SharedDevice{};
    auto device = std::make_shared<const PreparedDevice>(
        std::move(scoped.directory), lease, std::make_shared<const trust::DeviceIdentity>(std::move(*identity)), slot,
        scoped.scope, pools.clock);
    // The new device must pass its own check before it is published, which also compares the
    // stored identity's user with the lease.
    if (auto checked = device->check(); !checked) co_return fail(std::move(checked).error());
    co_return device;
  }

  struct Keyed {
    Result<std::optional<trust::DeviceIdentity>, KeyError> identity;
    GatePermit permit;
  };

  // Blocking: touches the keyring only while the job still stands.
  Keyed key_step(const trust::KeyScope& scope, GatePermit permit) const {
    // The step may have waited for a free thread, so everything is tested again right before the
    // keyring is used. Otherwise a sign-out during that wait could still create a key.
    const bool stands = !abandoned->load() && lease_stands(*lease, *pools.clock) && custody.lock() &&
                        pools.clock->monotonic() < deadline;
    if (!stands) return {fail(KeyError{KeyErrorKind::Access}), std::move(permit)};
    return {key_operation(store, scope, load), std::move(permit)};
  }

  asio::awaitable<JobResult> body(std::shared_ptr<const void> self) {
    auto scoped = co_await bounded(watcher(), stage_one(), self);
    // bounded() may have replaced the refusal with a sign-out or a late error. Matching the
    // operation shows that the error is still the key's own; if not, the ordinary mapping below
    // applies.
    if (!scoped && scope_refused && scoped.error().operation == key_error(*scope_refused).operation)
      co_return JobResult{JobResult::Kind::Key, nullptr, *scope_refused};
    if (!scoped) co_return job_failure_of(scoped.error());
    if (!custody.lock()) co_return JobResult{JobResult::Kind::Account};
    const trust::KeyScope scope = scoped->scope;
    // Named: a lambda built inside a co_await expression is destroyed twice
    // by the compiler, and this one owns the key permit.
    auto step = [this, scope, permit = std::move(key_permit)]() mutable {
      return std::optional<Keyed>(key_step(scope, std::move(permit)));
    };
    // Not wrapped in bounded(): a keyring call that has begun runs to its end with its permit
    // held, so no second one overlaps it. The caller does not wait that long, as wait() keeps the
    // deadline itself.
    auto keyed = co_await Runtime::on_blocking_pool(*pools.blocking, std::move(step));
    if (!keyed->identity) co_return JobResult{JobResult::Kind::Key, nullptr, keyed->identity.error()};
    key_permit = std::move(keyed->permit);
    auto device = co_await bounded(watcher(), stage_two(std::move(scoped).value(), std::move(keyed->identity).value()), self);
    if (!device) co_return job_failure_of(device.error());
    co_return JobResult{JobResult::Kind::Device, std::move(device).value()};
  }

  // Owns the job until the result is published. Nobody awaits this detached task, so an exception
  // is turned into a result that wait() can report.
  static asio::awaitable<void> run(std::shared_ptr<CustodyJob> job) {
    JobResult result;
    try {
      result = co_await job->body(job);
    } catch (...) {
      result = JobResult{JobResult::Kind::Unavailable};
    }
    job->sender.publish(std::make_shared<const JobResult>(std::move(result)));
  }
};

Result<DeviceKeyJob, NativeError> CompanyDeviceCustody::start(Lease lease, const trust::Uuid& company, bool load,
                                                              LoadCredential load_credential) {
  const auto& clock = parts_.pools.clock;
  if (!lease->verified_binding() || !lease_stands(*lease, *clock)) return fail(sign_in_again());
  // The result slot is taken first. If the key gate is then busy, the slot goes back as this
  // function returns.
  GatePermit slot = TryGate::try_take(results_gate_);
  if (!slot) return fail(NativeError::busy("Chat device key results"));
  GatePermit key_permit = TryGate::try_take(key_gate_);
  if (!key_permit) return fail(NativeError::busy("Chat device keys"));
  // The task and wait() share this one point in time, so queueing for a thread counts against the
  // limit.
  const auto deadline = clock->monotonic() + kJobDeadline;
  Flag abandoned = new_flag();
  auto channel = std::make_shared<OutcomeChannel<JobResult>>();
  auto job = std::make_shared<CustodyJob>(CustodyJob{deadline, lease, parts_.fetch, load_credential, abandoned,
                                                     weak_from_this(), parts_.key_operation, parts_.store,
                                                     parts_.pools, std::move(key_permit), slot,
                                                     OutcomeSender<JobResult>(channel), company, load});
  // The strand keeps the task's own steps from running at the same time on two threads of the
  // pool.
  asio::co_spawn(asio::make_strand(parts_.pools.tasks), CustodyJob::run(std::move(job)), asio::detached);
  return DeviceKeyJob(std::move(channel), weak_from_this(), std::move(abandoned), std::move(lease), std::move(slot),
                      deadline, clock);
}

}  // namespace velmar::company_device
