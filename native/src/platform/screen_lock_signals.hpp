#pragma once
// The desktop's notices that the user walked away: the screen saver turning
// on (session bus), and logind's sleep and lock-session signals and our own
// session turning inactive (another user took the screen; system bus). Each calls `on_lock` on the main loop's thread; the
// callback must return at once. Only logind's own name is believed on the
// system bus; on the session bus any sender can only ever cause a lock.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmar {

class ScreenLockSignals {
 public:
  struct Buses {
    std::optional<std::string> session;  // none: the user's session bus
    std::optional<std::string> system;   // none: the system bus
  };
  // Subscribes on whichever buses answer; a missing bus only means fewer
  // notices.
  static std::unique_ptr<ScreenLockSignals> watch(std::function<void()> on_lock, Buses buses = {});
  ~ScreenLockSignals();
  // True once the buses hold the subscriptions and logind has said which
  // session is ours; a signal sent earlier may go unheard.
  bool listening() const;

 private:
  struct Impl;
  explicit ScreenLockSignals(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmar
