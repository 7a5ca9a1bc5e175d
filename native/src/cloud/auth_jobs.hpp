#pragma once
// Account work that must not run twice at once, and the handles its callers
// wait on. The one job kind here is the sign-out cleanup: one worker runs the
// cleanups one at a time, a cleanup is joined by every caller of the same
// sign-out generation, and a newer generation replaces a queued older one.
// Results travel on a watch channel; every waiting handle holds one of a
// fixed number of waiter permits.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cloud/auth_lifetime.hpp"
#include "cloud/auth_provider.hpp"
#include "cloud/auth_verifier.hpp"
#include "cloud/try_semaphore.hpp"
#include "cloud/watch_channel.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::cloud::auth_jobs {

// How a job failed; every waiter sees only the fixed error of its kind.
enum class Failure : std::uint8_t { Denied = 0, Offline = 1, Storage = 2, Unavailable = 3, Superseded = 4 };

NativeError native(Failure failure);
// The kind of a failed job's own error, by its code.
Failure failure_of(const NativeError& error);

inline constexpr std::size_t kWaiterPermits = 32;
inline constexpr std::size_t kRefreshPermits = 2;

template <class T>
using JobResult = Result<T, Failure>;
template <class T>
using JobChannel = WatchChannel<JobResult<T>>;

// The publishing end of a job's result channel. Dropping the last one
// without a result closes the channel, which its waiters read as
// "unavailable".
template <class T>
class Completion {
 public:
  Completion() : channel_(JobChannel<T>::make()) {}
  ~Completion() {
    if (channel_) channel_->close();
  }
  Completion(Completion&&) noexcept = default;
  Completion& operator=(Completion&&) noexcept = default;
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;

  void finish(JobResult<T> result) { channel_->publish(std::move(result)); }
  const std::shared_ptr<JobChannel<T>>& channel() const { return channel_; }

 private:
  std::shared_ptr<JobChannel<T>> channel_;
};

template <class T>
class AccountJob {
 public:
  AccountJob(std::shared_ptr<JobChannel<T>> channel, TrySemaphore::Permit permit,
             std::shared_ptr<AuthLifetime> lifetime = nullptr)
      : channel_(std::move(channel)), seen_(channel_->read().version), permit_(std::move(permit)),
        lifetime_(std::move(lifetime)) {}

  // The job's value, its failure's fixed error, or "unavailable" when the
  // channel closed without a result. The permit goes back once delivered.
  boost::asio::awaitable<Result<T, NativeError>> result() && { return take(std::move(*this)); }
  // As result, bounded by the handle's lifetime when it carries one.
  boost::asio::awaitable<Result<T, NativeError>> wait() && {
    if (!lifetime_) return take(std::move(*this));
    auto lifetime = lifetime_;
    return auth_provider::cancellable<T>(std::move(lifetime), take(std::move(*this)));
  }

  void bound_by(std::shared_ptr<AuthLifetime> lifetime) { lifetime_ = std::move(lifetime); }

 private:
  static boost::asio::awaitable<Result<T, NativeError>> take(AccountJob job) {
    for (;;) {
      auto seen = job.channel_->read();
      job.seen_ = seen.version;
      if (seen.value) {
        job.permit_.release();
        if (seen.value->ok()) co_return T(seen.value->value());
        co_return fail(native(seen.value->error()));
      }
      if (seen.closed) co_return fail(auth_verifier::unavailable());
      if (co_await job.channel_->changed(job.seen_)) co_return fail(NativeError::cancelled());
    }
  }

  std::shared_ptr<JobChannel<T>> channel_;
  std::uint64_t seen_ = 0;
  TrySemaphore::Permit permit_;
  std::shared_ptr<AuthLifetime> lifetime_;
};

// The cleanup work of one sign-out: success or a NativeError.
using CleanupWork = std::function<boost::asio::awaitable<Result<Ok, NativeError>>()>;

class AccountJobs {
 public:
  // The worker runs on `executor` (the task runtime).
  explicit AccountJobs(boost::asio::any_io_executor executor);
  AccountJobs(const AccountJobs&) = delete;
  AccountJobs& operator=(const AccountJobs&) = delete;

  // Queues or joins the cleanup of sign-out `generation`; `work` is dropped
  // unstarted unless this call queued it.
  Result<AccountJob<Ok>, NativeError> cleanup(std::uint64_t generation, CleanupWork work);

  // A handle on `channel` holding one waiter permit; "Account requests" is
  // busy when all are taken.
  template <class T>
  Result<AccountJob<T>, NativeError> waiter(const std::shared_ptr<JobChannel<T>>& channel) {
    auto permit = waiter_permits_.try_acquire();
    if (!permit) return fail(NativeError::busy("Account requests"));
    return AccountJob<T>(channel, std::move(*permit));
  }

  std::size_t free_waiter_permits() const { return waiter_permits_.available(); }

 private:
  struct CleanupJob {
    Completion<Ok> completion;
    std::uint64_t generation = 0;
  };
  struct CleanupEntry {
    std::shared_ptr<CleanupJob> job;
    CleanupWork work;
  };
  struct CleanupState {
    std::mutex lock;
    std::shared_ptr<CleanupJob> running;
    std::optional<CleanupEntry> pending;
    std::uint64_t latest_generation = 0;
    bool worker_active = false;
  };

  static boost::asio::awaitable<void> run_worker(std::shared_ptr<CleanupState> state);

  boost::asio::any_io_executor executor_;
  // Kept for token refreshes, which obtaining a session would start.
  TrySemaphore refresh_permits_{kRefreshPermits};
  TrySemaphore waiter_permits_{kWaiterPermits};
  std::shared_ptr<CleanupState> cleanup_state_ = std::make_shared<CleanupState>();
};

}  // namespace velmar::cloud::auth_jobs
