#pragma once
// What a watcher thread shares with the registry and with the native event
// stream: two flags and the condition variable that wakes the thread.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmar::watcher {

struct WatchControl {
  std::mutex lock;
  std::condition_variable wake;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> change_pending{false};
  // The watched folders were exchanged under their names: the stream,
  // which follows inodes, must start again.
  std::atomic<bool> rearm_pending{false};

  void cancel();
  void rearm();
};

// The native stream's callback; context is the WatchControl. A fault in it
// ends the process rather than unwinding into the stream's thread.
void changed(void* context) noexcept;

// The native event stream of one watcher. Stopping it (on destruction)
// waits for a running callback before the control block is released.
class NativeChangeSource {
 public:
  // None when the roots cannot be handed over or the bridge starts no
  // stream: the watcher then polls.
  static std::optional<NativeChangeSource> start(const std::vector<std::string>& roots,
                                                 std::shared_ptr<WatchControl> control);
  NativeChangeSource(NativeChangeSource&& other) noexcept;
  NativeChangeSource& operator=(NativeChangeSource&&) = delete;
  ~NativeChangeSource();

 private:
  NativeChangeSource(void* handle, std::shared_ptr<WatchControl> context)
      : handle_(handle), context_(std::move(context)) {}
  void* handle_;
  std::shared_ptr<WatchControl> context_;
};

}  // namespace velmar::watcher
