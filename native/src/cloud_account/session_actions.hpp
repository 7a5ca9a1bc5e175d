#pragma once
// The session-action controller: the one revocation attempt the account
// screen may have pending, the snapshot the screen polls, and the resets
// that end the attempt (a page load, the page going away, sign-out).
// Lock order: the display's lock, then a control's, then the
// re-authentication attempt's phase lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cloud/attempt_control.hpp"
#include "cloud/auth_lifetime.hpp"
#include "cloud/auth_reauthentication.hpp"
#include "cloud/try_semaphore.hpp"
#include "support/json.hpp"

namespace velmar::cloud::auth_action_ui {

enum class SessionActionStage : std::uint8_t { Preparing = 0, Authorizing = 1, WaitingForBrowser = 2, Verifying = 3, Revoking = 4 };

struct SessionActionSnapshot {
  enum class Phase : std::uint8_t { Idle, Working, Revoked, Uncertain, Cancelled, Expired, Failed };
  Phase phase = Phase::Idle;
  std::string attempt_id;  // working only
  std::string session_id;  // working, revoked and uncertain
  SessionActionStage stage = SessionActionStage::Preparing;  // working only

  // "phase" first, then the keys of that phase in their fixed order.
  Json to_json() const;
};

// One attempt's control: the cancelled flag its work obeys and, while it
// waits for a re-authentication, that attempt's observer.
using Control = attempt::InterfaceControl;

struct Pending {
  std::string attempt_id;
  std::string session_id;
  std::shared_ptr<Control> control;
};

class SessionActionController {
 public:
  static constexpr std::size_t kPermits = 2;

  SessionActionSnapshot snapshot() const;
  // Cancels the pending attempt when its id is exactly `attempt_id`; the
  // pending record and the snapshot stay as they are.
  void cancel(std::string_view attempt_id);
  // Back to the state at start: the pending attempt cancelled and dropped,
  // the snapshot idle, the permit gone. Never fails.
  void invalidate();
  // Where a revocation attempt becomes the pending one.
  void start(Pending pending, SessionActionSnapshot snapshot, AuthPermit permit);
  bool has_permit() const;
  TrySemaphore& permits() { return permits_; }

 private:
  struct Display {
    std::optional<Pending> pending;
    SessionActionSnapshot snapshot;
    std::optional<AuthPermit> permit;
  };

  mutable std::mutex lock_;
  std::shared_ptr<Display> display_ = std::make_shared<Display>();
  TrySemaphore permits_{kPermits};
};

}  // namespace velmar::cloud::auth_action_ui
