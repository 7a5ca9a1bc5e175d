/*
 * Tracks calls under way so that a waiting caller is released by an answer, its time limit or the
 * quit, whichever comes first.
 */
#include "platform/desktop_call.hpp"

namespace velmar {

using desktop_call_detail::Call;

void DesktopCalls::cancel_all() {
  std::set<std::shared_ptr<Call>> calls;
  {
    std::lock_guard guard(lock_);
    // Set under the same lock that enter takes, so a call is either in the swapped set or refused.
    quitting_ = true;
    calls.swap(under_way_);
  }
  for (const auto& call : calls) {
    {
      std::lock_guard guard(call->lock);
      call->quitting = true;
    }
    call->changed.notify_all();
  }
}

bool DesktopCalls::enter(const std::shared_ptr<Call>& call) {
  std::lock_guard guard(lock_);
  if (quitting_) return false;
  under_way_.insert(call);
  return true;
}

void DesktopCalls::leave(const std::shared_ptr<Call>& call) {
  std::lock_guard guard(lock_);
  under_way_.erase(call);
}

DesktopCallEnd DesktopCalls::wait(const std::shared_ptr<Call>& call, std::chrono::milliseconds limit) {
  DesktopCallEnd end = DesktopCallEnd::Answered;
  {
    std::unique_lock guard(call->lock);
    // An answer wins over a quit or a limit reached at the same moment, since done is tested first
    // and once more at the deadline.
    if (!call->changed.wait_for(guard, limit, [&] { return call->done || call->quitting; }))
      end = DesktopCallEnd::TimedOut;
    else if (!call->done)
      end = DesktopCallEnd::Quitting;
  }
  leave(call);
  if (end != DesktopCallEnd::Answered) g_cancellable_cancel(call->cancellable);
  return end;
}

DesktopCalls& desktop_calls() {
  static DesktopCalls calls;
  return calls;
}

}  // namespace velmar
