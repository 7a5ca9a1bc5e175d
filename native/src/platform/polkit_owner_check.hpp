#pragma once
// The owner check on this desktop: polkit's CheckAuthorization for our own
// action, with user interaction, so the session's authentication agent asks
// for the user's password. It fails closed: no bus, no polkit, no installed
// action or no authentication agent is "unavailable", and anything but an
// explicit yes is a refusal:
// a prompt left unanswered past the time limit, or cut off by the quit, too
// (see desktop_call.hpp).
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "locked/owner_check.hpp"
#include "platform/desktop_call.hpp"

namespace velmar {

inline constexpr const char* kUnlockLockedFilesAction = "com.velmar.app.unlock-locked-files";

class PolkitOwnerCheck final : public locked::OwnerCheck {
 public:
  // Long enough for the user to type a password into the agent's prompt.
  static constexpr std::chrono::milliseconds kAnswerLimit = std::chrono::minutes(2);

  // The system bus, or the bus at `address` (tests run their own authority).
  explicit PolkitOwnerCheck(std::optional<std::string> bus_address = std::nullopt,
                            std::chrono::milliseconds limit = kAnswerLimit, DesktopCalls& calls = desktop_calls());
  locked::OwnerVerdict evaluate(std::string_view reason) override;

 private:
  std::optional<std::string> bus_address_;
  std::chrono::milliseconds limit_;
  DesktopCalls& calls_;
};

}  // namespace velmar
