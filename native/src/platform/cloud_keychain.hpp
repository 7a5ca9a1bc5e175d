#pragma once
// The cloud session's keyring items in the Secret Service, under the
// system's one schema. Without a Secret Service every call answers
// Unreachable; nothing is ever written anywhere else. Every call has a time
// limit and ends at once when the application quits (desktop_call.hpp).
#include <chrono>

#include "cloud_session/secret_items.hpp"
#include "platform/desktop_call.hpp"

namespace velmar {

class SecretServiceKeychain final : public cloud_session::SecretItems {
 public:
  // Long enough for the user to answer the keyring's own unlock prompt.
  static constexpr std::chrono::milliseconds kAnswerLimit = std::chrono::minutes(2);

  explicit SecretServiceKeychain(std::chrono::milliseconds limit = kAnswerLimit, DesktopCalls& calls = desktop_calls())
      : limit_(limit), calls_(calls) {}

  Result<std::optional<age::WipedBytes>, cloud_session::SecretItemFault> find(std::string_view account) override;
  Result<Ok, cloud_session::SecretItemFault> remove(std::string_view account) override;

 private:
  template <class R, class Fn>
  Result<R, cloud_session::SecretItemFault> bounded(Fn call);

  std::chrono::milliseconds limit_;
  DesktopCalls& calls_;
};

}  // namespace velmar
