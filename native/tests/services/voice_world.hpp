#pragma once
// One running application for the voice suites: a command context whose
// events are recorded, a hand-moved clock, and a fake "main thread" that
// runs the native voice entries, which record their calls. The voice
// callbacks find the application through a set-once cell, so the world is
// shared by every test and reset between them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/dispatcher.hpp"
#include "services/alarms/alarm_ring.hpp"
#include "services/voice/voice_bridge.hpp"
#include "services/voice/voice_commands.hpp"
#include "services/voice/voice_state.hpp"

namespace velmar::test {

// A thread that runs posted jobs in order, unless it is told to hold them.
class FakeMainThread {
 public:
  FakeMainThread() : thread_([this] { run(); }) {}
  bool post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (unreachable) return false;
    jobs_.push_back(std::move(fn));
    cv_.notify_all();
    return true;
  }
  // Runs fn there and waits for it.
  void run_now(const std::function<void()>& fn) {
    std::mutex m;
    std::condition_variable done_cv;
    bool done = false;
    post([&] {
      fn();
      std::lock_guard lock(m);
      done = true;
      done_cv.notify_all();
    });
    std::unique_lock lock(m);
    done_cv.wait(lock, [&] { return done; });
  }
  void hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    cv_.notify_all();
  }
  std::thread::id id() const { return thread_.get_id(); }
  bool unreachable = false;

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return !jobs_.empty() && !held_; });
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool held_ = false;
  std::thread thread_;
};

struct BridgeCall {
  std::string entry, session, text;
  bool on_main = false;
};

class VoiceWorld : public catalogue::CommandContext {
 public:
  StateRegistry& states() override { return states_; }
  Runtime& runtime() override { return runtime_; }
  void emit(std::string_view event, Json payload, catalogue::EventTarget target) override {
    std::lock_guard lock(mutex_);
    emitted.push_back({std::string(event), std::move(payload), std::move(target)});
  }

  struct Emitted {
    std::string event;
    Json payload;
    catalogue::EventTarget target;
  };

  static VoiceWorld& get();

  void reset();
  catalogue::Answer call(const std::string& name, Json payload, const std::string& window = "main");
  std::vector<Emitted> events();
  std::vector<BridgeCall> calls();
  // Sends a bridge event through the core's callback, on the main thread.
  void bridge_event(const std::string& session, const std::string& kind, const std::string& text);
  // A lease for `session`, as a started session holds it.
  void hold_lease(const std::string& session, const std::string& owner = "owner-1");

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  std::shared_ptr<voice::VoiceState> state;
  FakeMainThread main;
  std::string status_text;
  velmar_voice_event_fn event_fn = nullptr;
  velmar_voice_permit_fn permit_fn = nullptr;

  std::mutex mutex_;
  std::vector<Emitted> emitted;
  std::vector<BridgeCall> recorded;

 private:
  VoiceWorld();
  StateRegistry states_;
  Runtime runtime_{2, 4};
  catalogue::HandlerTable handlers_;
};

}  // namespace velmar::test
