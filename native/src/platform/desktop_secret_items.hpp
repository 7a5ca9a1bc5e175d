#pragma once
// The system's secret items in the Secret Service, under its one schema.
// Without a Secret Service every call answers Unreachable, worded for the
// part of the system that needs the items; nothing is ever written anywhere
// else. Every call has a time limit and ends at once when the application
// quits (desktop_call.hpp).
#include <chrono>

#include "platform/desktop_call.hpp"
#include "secret_items/secret_items.hpp"

namespace velmar {

// Who needs the items, as the answer without a Secret Service names it.
enum class SecretItemsUser { Cloud, DocumentSharing, Socials, Narration };

class DesktopSecretItems final : public secret_items::SecretItems {
 public:
  // Long enough for the user to answer the keyring's own unlock prompt.
  static constexpr std::chrono::milliseconds kAnswerLimit = std::chrono::minutes(2);

  explicit DesktopSecretItems(SecretItemsUser user, std::chrono::milliseconds limit = kAnswerLimit,
                              DesktopCalls& calls = desktop_calls())
      : user_(user), limit_(limit), calls_(calls) {}

  Result<std::optional<age::WipedBytes>, secret_items::SecretItemFault> find(std::string_view account) override;
  Result<Ok, secret_items::SecretItemFault> store(std::string_view account, std::string_view label,
                                                  std::span<const unsigned char> data,
                                                  std::shared_ptr<const void> hold) override;
  Result<Ok, secret_items::SecretItemFault> remove(std::string_view account, std::shared_ptr<const void> hold) override;

 private:
  template <class R, class Fn>
  Result<R, secret_items::SecretItemFault> bounded(Fn call);

  SecretItemsUser user_;
  std::chrono::milliseconds limit_;
  DesktopCalls& calls_;
};

}  // namespace velmar
