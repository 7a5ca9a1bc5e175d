#pragma once
// The body of one watcher thread: wait for a change notice (or the idle
// timeout), rescan, and send the differences to the window that asked.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "watcher/snapshot.hpp"
#include "watcher/watch_control.hpp"

namespace velmar::watcher {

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
};

// Returns once the control block is cancelled.
void watch_loop(WatchSetup setup);

}  // namespace velmar::watcher
