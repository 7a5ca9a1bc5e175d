#pragma once
// A stand-in for the interface's window: it records every event and, when
// given a responder, answers each "mcp-request" on its own thread the way
// the interface does (claim, maybe ask for attention, respond).
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation/page_port.hpp"

namespace velmar::automation::testing {

struct Event {
  std::string name;
  Json payload;
};

class FakePage final : public PagePort {
 public:
  // Called on the page's own thread with each request event.
  using Responder = std::function<void(const Json& request)>;

  FakePage() : worker_([this] { run(); }) {}
  ~FakePage() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  // Returns once no earlier responder is still running, so a test may drop
  // what its responder used.
  void set_responder(Responder responder) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !responding_; });
    responder_ = std::move(responder);
  }
  void set_window(bool exists) { window_ = exists; }
  // Sees every event as it is sent (on the sender's thread).
  void set_listener(std::function<void(const Event&)> listener) { listener_ = std::move(listener); }

  bool emit(std::string_view event, const Json& payload) override {
    if (!window_) return false;
    if (listener_) listener_({std::string(event), payload});
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(event), payload});
      if (event == "mcp-request" && responder_) inbox_.push_back(payload);
    }
    changed_.notify_all();
    return true;
  }
  bool has_main_window() override { return window_; }
  std::optional<bool> main_window_focused() override { return focused_; }
  void set_main_window_above(bool above) override {
    std::lock_guard lock(mutex_);
    above_changes_.push_back(above);
  }
  void request_attention() override {
    std::lock_guard lock(mutex_);
    ++attention_requests_;
  }

  std::vector<Event> events(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const auto& e : events_)
      if (e.name == name) out.push_back(e);
    return out;
  }
  // Waits (bounded) until `count` events of `name` arrived.
  std::vector<Event> wait_for(const std::string& name, std::size_t count,
                              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] {
      std::size_t n = 0;
      for (const auto& e : events_) n += e.name == name;
      return n >= count;
    });
    lock.unlock();
    return events(name);
  }
  std::vector<bool> above_changes() {
    std::lock_guard lock(mutex_);
    return above_changes_;
  }
  int attention_requests() {
    std::lock_guard lock(mutex_);
    return attention_requests_;
  }
  std::optional<bool> focused_ = false;

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || !inbox_.empty(); });
      if (stopping_) return;
      Json request = std::move(inbox_.front());
      inbox_.pop_front();
      auto responder = responder_;
      responding_ = true;
      lock.unlock();
      if (responder) responder(request);
      lock.lock();
      responding_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  std::deque<Json> inbox_;
  std::vector<bool> above_changes_;
  int attention_requests_ = 0;
  Responder responder_;
  std::function<void(const Event&)> listener_;
  std::atomic<bool> window_{true};
  bool stopping_ = false;
  bool responding_ = false;
  std::thread worker_;
};

}  // namespace velmar::automation::testing
