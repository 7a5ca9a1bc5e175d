#pragma once
// The body of one watcher thread: wait for a change notice (or the idle
// timeout), rescan, and send the differences to the window that asked.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "support/wait_clock.hpp"
#include "watcher/snapshot.hpp"
#include "watcher/watch_control.hpp"

namespace velmar::watcher {

// The least time between two passes: changes arriving meanwhile are covered
// by the coming pass.
inline constexpr std::chrono::milliseconds kWatchPassGap{500};

// Sends one envelope to the window that started the watcher.
using EnvelopeSink = std::function<void(Json)>;

struct WatchSetup {
  EnvelopeSink send;
  std::string watch_id;
  std::vector<std::string> roots;
  bool recursive = true;
  Snapshot snapshot;
  std::shared_ptr<WatchControl> control;
  std::optional<NativeChangeSource> source;
  std::shared_ptr<WaitClock> clock = steady_wait_clock();
};

// Returns once the control block is cancelled.
void watch_loop(WatchSetup setup);

}  // namespace velmar::watcher
