#include "cloud/auth_jobs.hpp"

#include "support/coroutine_frames.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

namespace velmar::cloud::auth_jobs {

namespace {

constexpr const char* kSuperseded = "Account cleanup superseded by a newer sign-out";

NativeError with_message(NativeError::Code code, std::string message) {
  NativeError e{code};
  e.message = std::move(message);
  return e;
}

}  // namespace

NativeError native(Failure failure) {
  switch (failure) {
    case Failure::Denied:
      return auth_verifier::denied();
    case Failure::Offline:
      return with_message(NativeError::Code::CloudOffline, "Velmar could not connect to its account service.");
    case Failure::Storage:
      return NativeError::io_message("Update account credentials", std::nullopt,
                                     "Velmar could not update its account credentials.");
    case Failure::Superseded:
      return NativeError::busy(kSuperseded);
    case Failure::Unavailable:
      break;
  }
  return auth_verifier::unavailable();
}

Failure failure_of(const NativeError& error) {
  switch (error.code) {
    case NativeError::Code::CloudUnauthenticated:
      return Failure::Denied;
    case NativeError::Code::CloudOffline:
      return Failure::Offline;
    case NativeError::Code::IoError:
      return Failure::Storage;
    default:
      return Failure::Unavailable;
  }
}

AccountJobs::AccountJobs(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

Result<AccountJob<Ok>, NativeError> AccountJobs::cleanup(std::uint64_t generation, CleanupWork work) {
  std::optional<CleanupEntry> superseded;
  std::optional<Result<AccountJob<Ok>, NativeError>> handle;
  bool start_worker = false;
  {
    std::lock_guard guard(cleanup_state_->lock);
    auto& state = *cleanup_state_;
    if (generation < state.latest_generation) return fail(NativeError::busy(kSuperseded));
    if (state.running && state.running->generation == generation &&
        !state.running->completion.channel()->read().value) {
      return waiter(state.running->completion.channel());
    }
    if (state.pending && state.pending->job->generation == generation) {
      return waiter(state.pending->job->completion.channel());
    }
    auto job = std::make_shared<CleanupJob>();
    job->generation = generation;
    handle.emplace(waiter(job->completion.channel()));
    state.latest_generation = generation;
    superseded = std::exchange(state.pending, CleanupEntry{job, std::move(work)});
    if (!state.worker_active) state.worker_active = start_worker = true;
  }
  // Finished outside the lock: waking the old job's waiters takes no lock of
  // ours, and its work is dropped unstarted.
  if (superseded) superseded->job->completion.finish(fail(Failure::Superseded));
  if (start_worker) boost::asio::co_spawn(executor_, run_worker(cleanup_state_), boost::asio::detached);
  return std::move(*handle);
}

boost::asio::awaitable<void> AccountJobs::run_worker(std::shared_ptr<CleanupState> state) {
  for (;;) {
    CleanupEntry entry;
    {
      std::lock_guard guard(state->lock);
      if (!state->pending) {
        state->running.reset();
        state->worker_active = false;
        co_return;
      }
      entry = std::move(*state->pending);
      state->pending.reset();
      state->running = entry.job;
    }
    // A throwing cleanup failed inside, not at the service: its waiters
    // hear "unavailable", never "sign in again".
    JobResult<Ok> published = fail(Failure::Unavailable);
    try {
      auto outcome = co_await entry.work();
      published = outcome ? JobResult<Ok>(Ok{}) : JobResult<Ok>(fail(failure_of(outcome.error())));
    } catch (...) {
    }
    entry.work = nullptr;
    entry.job->completion.finish(std::move(published));
  }
}

}  // namespace velmar::cloud::auth_jobs
