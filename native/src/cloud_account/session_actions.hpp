#pragma once
// The session-action controller: the one revocation attempt the account
// screen may have pending, the snapshot the screen polls, and the resets
// that end the attempt (a page load, the page going away, sign-out).
// Lock order: the display's lock, then a control's, then the
// re-authentication attempt's phase lock.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cloud/attempt_control.hpp"
#include "cloud/auth_lifetime.hpp"
#include "cloud/auth_reauthentication.hpp"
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

// Holds the permit the pending revocation started with; invalidating it
// drops the permit.
class SessionActionController : public attempt::PendingAttempt<Pending, SessionActionSnapshot, AuthPermit> {
 public:
  bool has_permit() const { return held().has_value(); }
};

}  // namespace velmar::cloud::auth_action_ui
