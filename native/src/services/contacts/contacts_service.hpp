#pragma once
// The process-wide contacts state: the bridge's entry table, the lock that
// keeps address-book calls one at a time, and the clock of the 120 s wait.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "bridge/contacts_entries.hpp"
#include "catalogue/command_context.hpp"
#include "support/deadline_work.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::services {

struct ContactsService {
  explicit ContactsService(bridge::ContactsEntries e, std::shared_ptr<WaitClock> c = steady_wait_clock(),
                           WaitClock::duration limit = std::chrono::seconds(120))
      : entries(e), clock(std::move(c)), timeout(limit) {}

  const bridge::ContactsEntries entries;
  const std::shared_ptr<WaitClock> clock;
  const WaitClock::duration timeout;
  // A plain mutex: a call that failed while holding it leaves nothing
  // half-done in the core, so the next caller simply takes it over.
  std::mutex lock;
};

NativeError contacts_error(std::string label, std::string message);

template <class T>
using ContactsWork = std::function<Result<T, std::string>(const bridge::ContactsEntries&)>;

// One bridge call under the lock on the blocking pool, awaited at most the
// timeout ("Contacts did not respond"; the call goes on, its value dropped).
template <class T>
boost::asio::awaitable<Result<T, NativeError>> run_contacts_task(catalogue::CommandContext& ctx,
                                                                 std::shared_ptr<ContactsService> service,
                                                                 std::string label, ContactsWork<T> work) {
  using Answer = Result<T, NativeError>;
  auto job = [service, label, work = std::move(work)]() -> Answer {
    std::lock_guard hold(service->lock);
    auto ran = work(service->entries);
    if (!ran) return fail(contacts_error(label, std::move(ran).error()));
    return std::move(ran).value();
  };
  auto clock = service->clock;
  auto outcome = co_await run_with_deadline(ctx.runtime().blocking_pool(), std::move(clock), service->timeout,
                                            std::move(job));
  if (outcome.timed_out) co_return Answer(fail(contacts_error(std::move(label), "Contacts did not respond")));
  if (outcome.failure) co_return Answer(fail(join_error(std::move(label), outcome.failure)));
  co_return std::move(*outcome.value);
}

}  // namespace velmar::services
