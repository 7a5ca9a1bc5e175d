/*
 * Runs one company selection as a detached task and gives the caller a handle to wait on.
 * CompanyHost::select records the job in the host's slot under the host lock, then spawns run_job,
 * which puts a time limit on job_body, frees the slot and publishes one JobOutcome. job_body
 * fetches the directory, authorises the keys, checks the credential pair and commits, in that
 * order. The task and the handle share the flag, the result channel and the lease, and
 * CompanyJob::wait hands out a receipt only after a fresh check against the host.
 */
#include "company_host/company_job.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <stdexcept>

#include "cloud/auth_provider.hpp"
#include "cloud/auth_verifier.hpp"
#include "company/account_error.hpp"
#include "company_host/host_check.hpp"
#include "trust/random_uuid.hpp"
#include "trust/uuid_forms.hpp"

namespace velmar::company_host {

namespace asio = boost::asio;

// Everything one selection job owns, the gate permit included; released
// when its task ends.
struct CompanyHost::Job {
  TryGate::Permit permit;
  std::shared_ptr<const cloud::TokenLease> lease;
  // Weak, so a running job does not keep the host alive; each use locks it and copes with it being
  // gone.
  std::weak_ptr<CompanyHost> host;
  Uuid id{};
  // The host's generation when the job was selected; check_pending refuses the job once the
  // current one differs.
  Uuid generation{};
  DirectoryClient directory_client;
  Uuid company{};
  CompanyKeys keys;
  std::optional<Uuid> previous;
  company_directory::LoadCredential load_credential;
  std::shared_ptr<JobFlag> flag;
  std::shared_ptr<cloud::WatchChannel<JobOutcome>> result;
  HostRuntime runtime;
  HostClocks clocks;
};

namespace {

// The answer of the job body, or none when it threw.
using Shielded = std::optional<CompanyReceipt>;

// Turns a thrown exception into an empty Shielded inside a successful Result, so run_job can tell
// a crash from an ordinary error.
asio::awaitable<Result<Shielded, NativeError>> shielded(asio::awaitable<Result<CompanyReceipt, NativeError>> body) {
  try {
    auto got = co_await std::move(body);
    if (!got.ok()) co_return fail(got.error());
    co_return Shielded(got.value());
  } catch (...) {
    co_return Shielded();
  }
}

// Owns the keys: the authorisation may outlive the step that started it.
asio::awaitable<Result<SharedTrustRead, NativeError>> authorize_owned(CompanyKeys keys, Uuid user, Uuid company,
                                                                      Environment environment, LedgerReads reads) {
  // authorize is a member coroutine that goes on using its object after it suspends, so keys must
  // stay in this frame until the co_await below completes.
  auto authorizing = keys.authorize(user, company, environment, nullptr, reads);
  co_return co_await std::move(authorizing);
}

// Holds the channel by value while it waits and gives the wait a Result type, which cancellable
// needs.
asio::awaitable<Result<Ok, NativeError>> changed(std::shared_ptr<cloud::WatchChannel<JobOutcome>> result,
                                                 std::uint64_t seen) {
  co_await result->changed(seen);
  co_return Ok{};
}

}  // namespace

Result<CompanyJob, NativeError> CompanyHost::select(const Uuid& company, CompanyKeys keys,
                                                    company_directory::LoadCredential load_credential) {
  // Taken before anything changes: when the gate refuses, an earlier job keeps its slot and is not
  // cancelled.
  VELMAR_TRY(auto permit, TryGate::try_take(selection_gate_));
  const Uuid id = trust::random_uuid_v4();
  auto flag = std::make_shared<JobFlag>();
  std::shared_ptr<const cloud::TokenLease> lease;
  std::optional<Uuid> previous;
  Uuid generation{};
  {
    std::lock_guard guard(lock_);
    if (poisoned_ || !state_.current || ended(*state_.current)) return fail(company::sign_in_again());
    const auto& current = *state_.current;
    lease = current.lease;
    if (current.active) previous = current.active->session_id;
    generation = current.generation;
    // The replaced job stops at its next check_pending, and its waiter is refused on its next
    // pass.
    if (state_.job) state_.job->flag->cancelled = true;
    // The slot must be filled before the task is spawned, because check_pending fails a job whose
    // id is not in it.
    state_.job = JobSlot{flag, id};
  }
  auto result = cloud::WatchChannel<JobOutcome>::make();
  // The initialisers follow the field order of Job. id and generation are both Uuid, so swapping
  // them would still compile.
  auto job = std::make_shared<Job>(Job{std::move(permit), lease, weak_from_this(), id, generation, directory_client_,
                                       company, std::move(keys), previous, std::move(load_credential), flag, result,
                                       runtime_, clocks_});
  asio::co_spawn(runtime_.tasks, run_job(std::move(job)), asio::detached);
  return CompanyJob(std::move(result), std::move(flag), weak_from_this(), std::move(lease), id, clocks_);
}

asio::awaitable<void> CompanyHost::run_job(std::shared_ptr<Job> job) {
  // One limit covers the whole body: a job starting at 100 s on this clock has until 105 s,
  // however its steps divide the time.
  const auto deadline = job->clocks.waits->now() + kSelectionLimit;
  auto body = cloud::auth_provider::cancellable<Shielded>(job->lease->lifetime(), shielded(job_body(job)));
  auto watching = watch_work<Shielded>(std::move(body), nullptr, job->clocks.waits, deadline);
  auto watched = co_await std::move(watching);
  // Stays Unavailable on a timeout, a crash or an empty Shielded; only an error result or a
  // receipt replaces it.
  JobOutcome outcome = Failure::Unavailable;
  if (watched.value && !watched.crashed) {
    if (!watched.value->ok())
      outcome = Failure::Account;
    else if (watched.value->value())
      outcome = *watched.value->value();
  }
  if (auto host = job->host.lock()) {
    std::lock_guard guard(host->lock_);
    job->flag->finished = true;
    // The id is compared because a newer selection may already hold the slot, which must then
    // stay.
    if (host->state_.job && host->state_.job->id == job->id) host->state_.job.reset();
  }
  // Copied out first, since job.reset() below drops the job's own reference to the channel.
  auto result = job->result;
  result->publish(outcome);
  // The permit and everything else the job owns go before the channel closes.
  job.reset();
  result->close();
}

asio::awaitable<Result<CompanyReceipt, NativeError>> CompanyHost::job_body(std::shared_ptr<Job> job) {
  if (!job->directory_client) co_return fail(company::sign_in_again());
  auto fetching = job->directory_client->fetch(job->company, job->lease, job->load_credential);
  auto fetched = co_await std::move(fetching);
  if (!fetched.ok()) co_return fail(fetched.error());
  auto directory = std::move(fetched).value();
  auto snapshot = directory.snapshot();
  if (!snapshot.ok()) co_return fail(snapshot.error());
  auto binding = job->lease->verified_binding();
  if (!binding.ok()) co_return fail(binding.error());
  const auto user = trust::parse_uuid_text(binding.value()->userId, trust::UrnPrefix::lower_case);
  if (!user || !job->runtime.blocking) co_return fail(company::sign_in_again());

  // The job's standing is looked at before each look at the authorisation.
  StandingCheck standing = [job, &directory]() -> Result<Ok, NativeError> {
    // directory is captured by reference, so it must stay unmoved in this frame while the watch
    // runs; it is moved from only in the commit call.
    VELMAR_TRY_VOID(check_pending(job->host, job->id, job->generation));
    VELMAR_TRY_VOID(directory.snapshot());
    return Ok{};
  };
  // Arguments of awaited calls are named first: temporaries in an awaited
  // expression are not always destroyed exactly once by this compiler.
  auto authorizing = authorize_owned(job->keys, *user, snapshot.value()->account_id, snapshot.value()->environment,
                                     LedgerReads{*job->runtime.blocking, job->clocks});
  // No deadline of its own: the watch in run_job already limits the whole body.
  auto watching = watch_work<SharedTrustRead>(std::move(authorizing), std::move(standing), job->clocks.waits,
                                              std::nullopt);
  auto authorized = co_await std::move(watching);
  // Thrown rather than returned: shielded turns it into an empty answer, which the caller sees as
  // unavailable. A returned error would be reported as sign in again.
  if (authorized.crashed || !authorized.value) throw std::runtime_error("the key authorisation failed");
  if (!authorized.value->ok()) co_return fail(authorized.value->error());
  const auto read = authorized.value->value();
  // The job may have been replaced or dropped during the awaited read, so its place is checked
  // again before going on.
  if (auto pending = check_pending(job->host, job->id, job->generation); !pending.ok()) co_return fail(pending.error());
  auto pairing = check_current_pair(job->lease, job->load_credential, job->clocks.readings);
  auto pair = co_await std::move(pairing);
  if (!pair.ok()) co_return fail(pair.error());
  auto host = job->host.lock();
  if (!host) co_return fail(company::sign_in_again());
  // Nothing is awaited between the pair check's answer and this call, so the commit follows it
  // directly.
  co_return host->commit(job->id, job->generation, job->previous, std::move(directory), job->keys, *read,
                         job->load_credential);
}

// Moving leaves other.flag_ null, which is how the destructor knows that a moved-from handle has
// nothing to cancel.
CompanyJob::CompanyJob(CompanyJob&& other) noexcept
    : result_(std::move(other.result_)),
      flag_(std::move(other.flag_)),
      host_(std::move(other.host_)),
      lease_(std::move(other.lease_)),
      id_(other.id_),
      clocks_(std::move(other.clocks_)) {}

CompanyJob::~CompanyJob() {
  if (!flag_) return;
  auto host = host_.lock();
  if (!host) {
    // Without a host there is no lock to take and no slot to clear; the flag alone carries the
    // cancellation.
    flag_->cancelled = true;
    return;
  }
  std::lock_guard guard(host->lock_);
  // run_job sets finished under this same lock, so a handle dropped after that point leaves the
  // job's result alone.
  if (flag_->finished) return;
  flag_->cancelled = true;
  if (host->state_.job && host->state_.job->id == id_) host->state_.job.reset();
}

// The handle is taken by value and lives in this coroutine's frame, so abandoning the wait before
// the job finished cancels the job.
asio::awaitable<Result<CompanyReceipt, NativeError>> CompanyJob::wait(CompanyJob job) {
  for (;;) {
    if (job.flag_->cancelled) co_return fail(company::sign_in_again());
    if (job.lease_->is_expired_at(job.clocks_.readings->wall())) co_return fail(company::sign_in_again());
    const auto seen = job.result_->read();
    // The value is looked at before closed, because run_job closes the channel after publishing
    // and a late reader must still get the outcome.
    if (seen.value) {
      if (const auto* failure = std::get_if<Failure>(seen.value.get()))
        co_return fail(*failure == Failure::Account ? company::sign_in_again() : cloud::auth_verifier::unavailable());
      const auto receipt = std::get<CompanyReceipt>(*seen.value);
      auto host = job.host_.lock();
      if (!host) co_return fail(company::sign_in_again());
      auto captured = host->capture_current();
      // Released before the awaited check, so that a waiting caller does not keep the host alive.
      host.reset();
      Result<Ok, NativeError> confirmed = Ok{};
      {
        // The check, and its permit, are gone before the receipt is handed out.
        auto confirming = CompanyHost::check_receipt(receipt, std::move(captured));
        confirmed = co_await std::move(confirming);
      }
      if (!confirmed.ok()) co_return fail(confirmed.error());
      co_return receipt;
    }
    if (seen.closed) co_return fail(cloud::auth_verifier::unavailable());
    auto waking = cloud::auth_provider::cancellable<Ok>(job.lease_->lifetime(), changed(job.result_, seen.version));
    auto woke = co_await std::move(waking);
    // changed returns nothing but Ok, so a failure here comes from cancellable and ends the wait.
    // Otherwise the loop starts over with the cancellation and expiry checks.
    if (!woke.ok()) co_return fail(company::sign_in_again());
  }
}

}  // namespace velmar::company_host
