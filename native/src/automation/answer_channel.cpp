/*
 * Passes one outcome between threads, with all state under one mutex and a condition variable to
 * wake the receiver.
 */
#include "automation/answer_channel.hpp"

namespace velmar::automation {

bool AnswerChannel::send(Outcome outcome) {
  {
    std::lock_guard lock(mutex_);
    if (outcome_ || abandoned_ || closed_) return false;
    outcome_ = std::move(outcome);
  }
  changed_.notify_all();
  return true;
}

void AnswerChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

void AnswerChannel::abandon() {
  std::lock_guard lock(mutex_);
  // Nobody is woken, as the wait in receive does not depend on this flag.
  abandoned_ = true;
}

AnswerChannel::Wait AnswerChannel::receive(std::chrono::milliseconds slice, Outcome& out) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, slice, [&] { return outcome_.has_value() || closed_; });
  // Tested before closed_, so an outcome sent just before the sender closed is still delivered.
  if (outcome_) {
    out = std::move(*outcome_);
    outcome_.reset();
    closed_ = true;  // one outcome per channel
    return Wait::Answered;
  }
  return closed_ ? Wait::Closed : Wait::Nothing;
}

}  // namespace velmar::automation
