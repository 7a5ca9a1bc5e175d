#pragma once
// The process-wide calendar state: the bridge's entry table, the admission
// counter (at most four operations queued, waiting or running), the lock
// that keeps bridge calls one at a time, and the clock of the 120 s wait.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "bridge/calendar_entries.hpp"
#include "catalogue/command_context.hpp"
#include "support/guarded.hpp"
#include "support/native_error.hpp"
#include "support/deadline_work.hpp"
#include "support/result.hpp"
#include "support/wait_clock.hpp"

namespace velmar::services {

struct CalendarService {
  explicit CalendarService(bridge::CalendarEntries e, std::shared_ptr<WaitClock> c = steady_wait_clock(),
                           WaitClock::duration limit = std::chrono::seconds(120))
      : entries(e), clock(std::move(c)), timeout(limit) {}

  static constexpr std::uint64_t kMaxAdmitted = 4;

  const bridge::CalendarEntries entries;
  const std::shared_ptr<WaitClock> clock;
  const WaitClock::duration timeout;
  std::atomic<std::uint64_t> admitted{0};
  // Poisoned for good when a bridge call fails while holding it: the
  // calendar store may be half-changed, so no later call is trusted.
  Guarded<bool> lock;
};

NativeError calendar_operation_error(std::string label, std::string message);

// A slot of the admission counter, given back when the queued work ends,
// also when it is dropped without having run.
class AdmissionSlot {
 public:
  // Takes a slot by compare-and-swap; empty (no slot) when four are taken.
  static std::optional<AdmissionSlot> take(std::shared_ptr<CalendarService> service);
  AdmissionSlot(AdmissionSlot&& other) noexcept = default;
  AdmissionSlot(const AdmissionSlot&) = delete;
  AdmissionSlot& operator=(const AdmissionSlot&) = delete;
  AdmissionSlot& operator=(AdmissionSlot&&) = delete;
  ~AdmissionSlot();

 private:
  explicit AdmissionSlot(std::shared_ptr<CalendarService> service) : service_(std::move(service)) {}
  std::shared_ptr<CalendarService> service_;
};

NativeError calendar_timeout(std::string label);

template <class T>
using CalendarWork = std::function<Result<T, std::string>(const bridge::CalendarEntries&)>;

// One bridge call for a command: admitted or `busy` at once, queued on the
// blocking pool, run under the lock, and awaited at most the timeout
// (`calendar_timeout`; the call goes on and its value is dropped).
template <class T>
boost::asio::awaitable<Result<T, NativeError>> run_calendar_task(catalogue::CommandContext& ctx,
                                                                 std::shared_ptr<CalendarService> service,
                                                                 std::string label, CalendarWork<T> work) {
  using Answer = Result<T, NativeError>;
  auto slot = AdmissionSlot::take(service);
  if (!slot) co_return Answer(fail(NativeError::busy(label)));
  auto job = [service, label, work = std::move(work), slot = std::move(*slot)]() mutable -> Answer {
    auto ran = service->lock.with([&](bool&) { return work(service->entries); });
    if (!ran) return fail(calendar_operation_error(label, "Calendar operation lock is poisoned"));
    if (!*ran) return fail(calendar_operation_error(label, std::move(*ran).error()));
    return std::move(*ran).value();
  };
  auto clock = service->clock;
  auto outcome = co_await run_with_deadline(ctx.runtime().blocking_pool(), std::move(clock), service->timeout,
                                            std::move(job));
  if (outcome.timed_out) co_return Answer(fail(calendar_timeout(std::move(label))));
  if (outcome.failure) co_return Answer(fail(join_error(std::move(label), outcome.failure)));
  co_return std::move(*outcome.value);
}

}  // namespace velmar::services
