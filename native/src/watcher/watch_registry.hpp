#pragma once
// The process-wide registry of running watchers, one per watch id, at most
// eight, each with its own thread.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/guarded.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "watcher/watch_loop.hpp"

namespace velmar::watcher {

// Grant check of one root: its canonical path, or the refusal.
using AuthorizeRoot = std::function<Result<std::string, NativeError>(const std::string& root)>;

struct ActiveWatch {
  std::shared_ptr<WatchControl> control;
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> crashed;
  std::vector<std::string> roots;  // canonical

  ActiveWatch(std::shared_ptr<WatchControl> c, std::thread t, std::shared_ptr<std::atomic<bool>> x,
              std::vector<std::string> r)
      : control(std::move(c)), thread(std::move(t)), crashed(std::move(x)), roots(std::move(r)) {}
  ActiveWatch(ActiveWatch&&) = default;
  ActiveWatch& operator=(ActiveWatch&&) = default;
  // A watcher is never left running unowned: dropping one stops it.
  ~ActiveWatch() { (void)stop(); }

  // Cancels and joins the thread.
  Result<Ok, NativeError> stop();
};

class WatchRegistry {
 public:
  static constexpr std::size_t kMaxWatchers = 8;
  static constexpr std::size_t kMaxRoots = 32;

  // Watchers wait on `clock`; tests pass a ManualClock.
  explicit WatchRegistry(std::shared_ptr<WaitClock> clock = steady_wait_clock()) : clock_(std::move(clock)) {}
  WatchRegistry(const WatchRegistry&) = delete;
  WatchRegistry& operator=(const WatchRegistry&) = delete;
  // Signals every watcher, then joins them one by one.
  ~WatchRegistry();

  Result<Ok, NativeError> start(EnvelopeSink send, const std::string& watch_id, const std::vector<std::string>& roots,
                                bool recursive, const AuthorizeRoot& authorize);
  Result<bool, NativeError> cancel(const std::string& watch_id);
  // Restarts the change stream of every watcher with a root at or beneath
  // `folder`, after another directory was put in its place.
  void rearm_under(const std::string& folder);

 private:
  std::shared_ptr<WaitClock> clock_;
  Guarded<std::map<std::string, ActiveWatch>> watches_;
};

}  // namespace velmar::watcher
