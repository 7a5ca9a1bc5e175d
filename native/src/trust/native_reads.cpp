/*
 * Runs a trust check on a detached thread while the caller waits, both against one deadline.
 * admitted_read takes a request permit, hands it to a ReadTask and waits on the shared Answer. The
 * task takes a read permit and the shared read lock, copies the store under its mutex, checks the
 * copy with the mutex free, then locks again to see whether a publish came in between. On success
 * the request permit moves into the TrustRead and stays taken until that is dropped.
 */
#include "trust/native_reads.hpp"

#include <atomic>
#include <condition_variable>
#include <optional>

#include "support/start_thread.hpp"
#include "trust/now_ms.hpp"

namespace velmar::trust {
namespace {

// Set when the caller stops waiting; the task tests it between steps.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Sets the flag when the caller's wait ends, however it ends.
class Cancel {
 public:
  Cancel() = default;
  Cancel(const Cancel&) = delete;
  Cancel& operator=(const Cancel&) = delete;
  // Also runs after a success, where it changes nothing because the task has already ended.
  ~Cancel() { flag_->store(true, std::memory_order_release); }
  const CancelFlag& flag() const { return flag_; }

 private:
  CancelFlag flag_ = std::make_shared<std::atomic<bool>>(false);
};

// Shared by caller and task, so a task that finishes after the caller gave up still writes to live
// memory.
struct Answer {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<Result<TrustRead, ChatError>> value;
  bool ended = false;  // the task finished, with or without a value
};

struct ReadTask {
  WaitClock::time_point deadline;
  // Moves into the TrustRead on success; otherwise run gives it back.
  std::optional<AdmissionPermit> permit;
  std::weak_ptr<SharedTrustStore> store;
  std::shared_ptr<Admission> admission;
  TrustCheck check;
  CancelFlag cancelled;
  std::shared_ptr<Answer> answer;

  bool is_cancelled() const { return cancelled->load(std::memory_order_acquire); }
  bool past_deadline() const { return admission->clock()->now() >= deadline; }

  // One attempt: a result, or none when a publish overtook it.
  std::optional<Result<TrustRead, ChatError>> attempt() {
    if (is_cancelled()) return fail(ChatError{ChatErrorKind::Closed});
    if (!admission->take_read(deadline)) return fail(ChatError{ChatErrorKind::Expired});
    AdmissionPermit read_permit(admission, &Admission::release_read);
    // Measured after take_read, which may have used up part of the time.
    const auto left = deadline - admission->clock()->now();
    std::shared_lock<std::shared_timed_mutex> shared(admission->read_lock(), std::defer_lock);
    if (left <= WaitClock::duration::zero() || !shared.try_lock_for(left)) return fail(ChatError{ChatErrorKind::Expired});

    auto owner = store.lock();
    if (!owner) return fail(ChatError{ChatErrorKind::Closed});
    std::optional<TrustStore> snapshot;
    {
      // Held only for the copy, so a slow check does not block other users of the store.
      std::lock_guard hold(owner->mutex);
      auto taken = owner->store.read_snapshot();
      if (!taken) return fail(taken.error());
      snapshot.emplace(std::move(*taken));
    }
    // The trust token stays with the answer for later checks; the publish token only tells whether
    // this attempt was overtaken.
    const Token trust_token = snapshot->trust_token();
    const Token publish_token = snapshot->publish_token();

    std::optional<Result<Ok, ChatError>> result;
    try {
      result = step(*snapshot, std::move(read_permit));
    } catch (...) {
      std::lock_guard hold(owner->mutex);
      // After a newer publish the failure concerns an old state, so the live store stays open.
      if (owner->store.publish_token() == publish_token) owner->store.close_after_failed_read();
      return fail(ChatError{ChatErrorKind::Closed});
    }

    {
      std::lock_guard hold(owner->mutex);
      if (auto open = owner->store.check_read_memory(); !open) return fail(open.error());
      // Carries a closed binding over from the snapshot to the live store. After a publish the
      // snapshot may have closed merely because its record was replaced, so that closure is
      // ignored.
      if (owner->store.publish_token() == publish_token && snapshot->binding_closed()) owner->store.close_binding();
      if (is_cancelled()) return fail(ChatError{ChatErrorKind::Closed});
      if (past_deadline()) return fail(ChatError{ChatErrorKind::Expired});
      if (owner->store.publish_token() != publish_token) return std::nullopt;
    }
    // Looked at only now, so a failure that a publish overtook is retried, not reported.
    if (!*result) return fail(result->error());
    TrustRead read(store, trust_token, std::move(*permit));
    permit.reset();
    // The mutex was free for a moment, so the pair table may have changed since the last look.
    if (auto valid = read.check(); !valid) return fail(valid.error());
    return Result<TrustRead, ChatError>(std::move(read));
  }

  // The check itself, on this blocking thread; the read permit goes when it ends.
  Result<Ok, ChatError> step(TrustStore& snapshot, [[maybe_unused]] AdmissionPermit read_permit) {
    if (is_cancelled()) return fail(ChatError{ChatErrorKind::Closed});
    if (past_deadline()) return fail(ChatError{ChatErrorKind::Expired});
    return check(snapshot, peer::now_ms());
  }

  void run() {
    std::optional<Result<TrustRead, ChatError>> out;
    // A result of either kind ends the loop; three overtaken attempts leave none and become Busy.
    for (int i = 0; i < kReadAttempts && !out; ++i) out = attempt();
    if (!out) out = fail(ChatError{ChatErrorKind::Busy});
    // Given back before the caller wakes, so after a failure the caller can ask again at once and
    // not find its own permit still taken.
    permit.reset();
    {
      std::lock_guard hold(answer->mutex);
      answer->value = std::move(out);
      answer->ended = true;
    }
    answer->ready.notify_all();
  }
};

}  // namespace

Result<Ok, ChatError> TrustRead::check() const {
  auto owner = store_.lock();
  if (!owner) return fail(ChatError{ChatErrorKind::Closed});
  std::lock_guard hold(owner->mutex);
  VELMAR_TRY_VOID(owner->store.check_read_memory());
  if (owner->store.trust_token() != trust_token_) return fail(ChatError{ChatErrorKind::VerificationChanged});
  return Ok{};
}

Result<TrustRead, ChatError> admitted_read(const std::shared_ptr<SharedTrustStore>& store, TrustCheck check, bool wait) {
  std::shared_ptr<Admission> admission;
  {
    std::lock_guard hold(store->mutex);
    admission = store->store.admission();
  }
  const std::shared_ptr<WaitClock> clock = admission->clock();
  const auto deadline = clock->now() + kReadDeadline;
  std::optional<AdmissionPermit> permit;
  for (;;) {
    {
      std::lock_guard hold(store->mutex);
      VELMAR_TRY_VOID(store->store.check_read_memory());
      // Fetched again on each try, under the same lock as the store check, so the permit comes
      // from the store's present admission.
      admission = store->store.admission();
      if (admission->try_request()) permit.emplace(admission, &Admission::release_request);
    }
    if (permit) break;
    if (!wait) return fail(ChatError{ChatErrorKind::Busy});
    const auto now = clock->now();
    if (now >= deadline) return fail(ChatError{ChatErrorKind::Expired});
    std::mutex pause;
    std::condition_variable never;
    std::unique_lock hold(pause);
    // Nothing notifies this condition; it is a sleep on the store's clock, cut short at the
    // deadline.
    clock->wait_until(hold, never, std::min(now + kAdmissionRetry, deadline), [] { return false; });
  }

  // From here on every return sets the flag, which stops the task at its next test.
  Cancel cancel;
  auto answer = std::make_shared<Answer>();
  auto task = std::make_shared<ReadTask>(
      ReadTask{deadline, std::move(permit), store, admission, std::move(check), cancel.flag(), answer});
  if (!start_detached("trust read", [task] { task->run(); })) return fail(ChatError{ChatErrorKind::Closed});

  std::unique_lock hold(answer->mutex);
  // On a timeout a late TrustRead stays in the answer and gives its permit back when the last
  // share goes.
  if (!clock->wait_until(hold, answer->ready, deadline, [&] { return answer->ended; }))
    return fail(ChatError{ChatErrorKind::Expired});
  if (!answer->value) return fail(ChatError{ChatErrorKind::Closed});
  auto out = std::move(*answer->value);
  answer->value.reset();
  hold.unlock();
  if (!out) return out;
  // The store may have changed between the task's last check and this thread waking.
  VELMAR_TRY_VOID(out->check());
  return out;
}

Result<TrustRead, ChatError> admitted_authorization(const std::shared_ptr<SharedTrustStore>& store,
                                                    Environment environment, const Uuid& company,
                                                    const DeviceRef& identity, bool wait) {
  return admitted_read(
      store,
      [environment, company, identity](TrustStore& snapshot, std::uint64_t now) {
        return snapshot.authorize_local_identity(environment, company, identity, now);
      },
      wait);
}

}  // namespace velmar::trust
