#pragma once
// A blocking call into a desktop service (the keyring, say) that must hold
// neither its caller nor the quit. The call runs on a thread of its own with
// a GCancellable, and the caller waits for it at most a time limit, or until
// the process starts quitting. The call is then cancelled and left to end on
// its own: a service that never answers may ignore the cancellation as well
// (a keyring prompt nobody answers, say), and the thread then stays parked
// until the answer comes or the process ends.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "support/start_thread.hpp"

namespace velmar {

// NotStarted: no thread could be had to run the call.
enum class DesktopCallEnd { Answered, TimedOut, Quitting, NotStarted };

template <class R>
struct DesktopCallOutcome {
  std::optional<R> value;  // set when Answered
  DesktopCallEnd end = DesktopCallEnd::Answered;
};

namespace desktop_call_detail {

struct Call {
  Call() : cancellable(g_cancellable_new()) {}
  ~Call() { g_object_unref(cancellable); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  bool quitting = false;
  GCancellable* cancellable;
};

template <class R>
struct CallOf : Call {
  std::optional<R> value;
};

}  // namespace desktop_call_detail

// The calls under way. The process has one (`desktop_calls()`); tests make
// their own so that cancelling them for a quit stays within the test.
class DesktopCalls {
 public:
  // Cancels every call under way and answers every later one Quitting at once.
  void cancel_all();

  template <class Fn>
  auto run(std::chrono::milliseconds limit, Fn fn) -> DesktopCallOutcome<decltype(fn(std::declval<GCancellable*>()))> {
    using R = decltype(fn(std::declval<GCancellable*>()));
    auto call = std::make_shared<desktop_call_detail::CallOf<R>>();
    if (!enter(call)) return {std::nullopt, DesktopCallEnd::Quitting};
    // A call whose body throws is never done: it ends as TimedOut.
    auto started = start_detached("desktop call", [call, fn = std::move(fn)]() mutable {
      R value = fn(call->cancellable);
      {
        std::lock_guard guard(call->lock);
        call->value.emplace(std::move(value));
        call->done = true;
      }
      call->changed.notify_all();
    });
    if (!started) {
      leave(call);
      return {std::nullopt, DesktopCallEnd::NotStarted};
    }
    const DesktopCallEnd end = wait(call, limit);
    if (end != DesktopCallEnd::Answered) return {std::nullopt, end};
    std::lock_guard guard(call->lock);
    return {std::move(call->value), end};
  }

 private:
  // Registers the call; false once the process is quitting.
  bool enter(const std::shared_ptr<desktop_call_detail::Call>& call);
  // Unregisters a call that never started.
  void leave(const std::shared_ptr<desktop_call_detail::Call>& call);
  // Waits for the answer, the limit or the quit; cancels the call unless it answered.
  DesktopCallEnd wait(const std::shared_ptr<desktop_call_detail::Call>& call, std::chrono::milliseconds limit);

  std::mutex lock_;
  bool quitting_ = false;
  std::set<std::shared_ptr<desktop_call_detail::Call>> under_way_;
};

// The process's calls, cancelled when the application quits.
DesktopCalls& desktop_calls();

}  // namespace velmar
