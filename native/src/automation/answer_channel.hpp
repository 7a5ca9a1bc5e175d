#pragma once
// A channel with room for one outcome, from whoever answers a pending
// request to the connection thread that waits for it.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "automation/request_line.hpp"

namespace velmar::automation {

class AnswerChannel {
 public:
  // Never blocks: false when an outcome is already there or the receiver
  // has gone.
  bool send(Outcome outcome);
  // The sender is dropped without answering.
  void close();
  // The receiver has gone; later sends fail.
  void abandon();

  enum class Wait { Answered, Closed, Nothing };
  // Waits up to `slice`; on Answered, `out` holds the outcome.
  Wait receive(std::chrono::milliseconds slice, Outcome& out);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Outcome> outcome_;
  bool closed_ = false;
  bool abandoned_ = false;
};

// The sending end kept in a pending entry; dropping it unanswered closes the
// channel.
class AnswerSender {
 public:
  explicit AnswerSender(std::shared_ptr<AnswerChannel> channel) : channel_(std::move(channel)) {}
  AnswerSender(AnswerSender&&) noexcept = default;
  AnswerSender& operator=(AnswerSender&&) noexcept = default;
  ~AnswerSender() {
    if (channel_) channel_->close();
  }
  bool send(Outcome outcome) { return channel_ && channel_->send(std::move(outcome)); }

 private:
  std::shared_ptr<AnswerChannel> channel_;
};

}  // namespace velmar::automation
