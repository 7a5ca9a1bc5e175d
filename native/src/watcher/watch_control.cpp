/*
 * Wakes a watcher's thread on cancellation, rearming or a change notice, and owns the native
 * stream that gives the notices. Flags are set and notified under the control's lock, so a waiter
 * cannot test its condition, miss the wake-up and then go to sleep.
 */
#include "watcher/watch_control.hpp"

#include <utility>

#include "bridge/fs_events.hpp"
#include "support/json.hpp"
#include "support/utf8.hpp"

namespace velmar::watcher {

void WatchControl::cancel() {
  std::lock_guard guard(lock);
  cancelled.store(true);
  wake.notify_all();
}

void WatchControl::rearm() {
  std::lock_guard guard(lock);
  rearm_pending.store(true);
  // A rearm also counts as a change, because the loop's idle wait tests change_pending and not
  // rearm_pending.
  change_pending.store(true);
  wake.notify_all();
}

void changed(void* context) noexcept {
  auto* control = static_cast<WatchControl*>(context);
  std::lock_guard guard(control->lock);
  control->change_pending.store(true);
  control->wake.notify_all();
}

std::optional<NativeChangeSource> NativeChangeSource::start(const std::vector<std::string>& roots,
                                                            std::shared_ptr<WatchControl> control) {
  Json list = Json::array();
  for (const auto& root : roots) {
    // One unusable root refuses the whole list, so that no stream covers just some of the roots.
    if (!is_valid_utf8(root) || root.find('\0') != std::string::npos) return std::nullopt;
    list.push_back(root);
  }
  const auto text = list.dump();
  void* handle = velmar_watch_start(text.c_str(), &changed, control.get());
  if (!handle) return std::nullopt;
  return NativeChangeSource(handle, std::move(control));
}

// The moved-from object is left with a null handle, so its destructor does not stop the stream
// that now belongs here.
NativeChangeSource::NativeChangeSource(NativeChangeSource&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), context_(std::move(other.context_)) {}

NativeChangeSource::~NativeChangeSource() {
  // The context outlives every callback: stop first, then let go of it.
  velmar_watch_stop(handle_);
  context_.reset();
}

}  // namespace velmar::watcher
