#pragma once
// The locked-files secrets in the desktop keyring through the Secret Service
// (libsecret): one item per secret, with the attributes service and account,
// in the default collection. Without a Secret Service every call answers
// `unsupported`; nothing is ever written anywhere else. Every call has a
// time limit and ends at once when the application quits (see
// desktop_call.hpp): a keyring that never answers costs the caller an error,
// never a thread held for good.
#include <chrono>

#include "locked/secret_store.hpp"
#include "platform/desktop_call.hpp"

namespace velmar {

class SecretServiceStore final : public locked::LockedSecretStore {
 public:
  // Long enough for the user to answer the keyring's own unlock prompt.
  static constexpr std::chrono::milliseconds kAnswerLimit = std::chrono::minutes(2);

  explicit SecretServiceStore(std::chrono::milliseconds limit = kAnswerLimit, DesktopCalls& calls = desktop_calls())
      : limit_(limit), calls_(calls) {}

  Result<std::optional<age::WipedBytes>, NativeError> load(locked::LockedSecret secret) override;
  Result<Ok, NativeError> store(locked::LockedSecret secret, std::string_view text, locked::StoreMode mode) override;
  Result<Ok, NativeError> remove(locked::LockedSecret secret) override;

 private:
  template <class R, class Fn>
  Result<R, NativeError> bounded(Fn call);

  std::chrono::milliseconds limit_;
  DesktopCalls& calls_;
};

}  // namespace velmar
