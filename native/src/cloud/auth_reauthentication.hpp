#pragma once
// The re-authentication coordinator, inside the token manager: it only
// points at the current attempt and never keeps one alive. Releasing an
// attempt settles it as failed once the change it protects may already
// have reached the service, and as installed otherwise.
#include <cstdint>

#include "cloud/attempt_control.hpp"

namespace velmar::cloud::auth_reauthentication {

// Settled phases run from 5 to 9.
inline constexpr std::uint8_t kReleasedPhase = 6;
inline constexpr std::uint8_t kFailedPhase = 9;

class Control : public attempt::WorkControl {
 public:
  explicit Control(std::uint8_t phase = 0) : WorkControl({kReleasedPhase, kFailedPhase}, phase) {}
};

using WorkGuard = attempt::WorkGuard;
// A session action's hold on the attempt it waits for.
using ReauthenticationObserver = attempt::WorkObserver;
using ReauthenticationCoordinator = attempt::Coordinator<Control>;

}  // namespace velmar::cloud::auth_reauthentication
