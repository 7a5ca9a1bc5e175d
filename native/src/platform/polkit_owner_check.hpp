#pragma once
// The owner check on this desktop: polkit's CheckAuthorization for our own
// action, with user interaction, so the session's authentication agent asks
// for the user's password. It fails closed: no bus, no polkit or no installed
// action is "unavailable", and anything but an explicit yes is a refusal.
#include <memory>
#include <optional>
#include <string>

#include "locked/owner_check.hpp"

namespace velmar {

inline constexpr const char* kUnlockLockedFilesAction = "com.velmar.app.unlock-locked-files";

class PolkitOwnerCheck final : public locked::OwnerCheck {
 public:
  // The system bus, or the bus at `address` (tests run their own authority).
  explicit PolkitOwnerCheck(std::optional<std::string> bus_address = std::nullopt);
  locked::OwnerVerdict evaluate(std::string_view reason) override;

 private:
  std::optional<std::string> bus_address_;
};

}  // namespace velmar
