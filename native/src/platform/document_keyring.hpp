#pragma once
// The keyring items of document keys and trust ledgers in the Secret
// Service, under the system's one schema. Without a Secret Service every
// call answers Unreachable; nothing is ever written anywhere else. Every
// call has a time limit and ends at once when the application quits
// (desktop_call.hpp).
#include <chrono>

#include "document_crypto/keyring_items.hpp"
#include "platform/desktop_call.hpp"

namespace velmar {

class SecretServiceDocumentItems final : public document_crypto::KeyringItems {
 public:
  // Long enough for the user to answer the keyring's own unlock prompt.
  static constexpr std::chrono::milliseconds kAnswerLimit = std::chrono::minutes(2);

  explicit SecretServiceDocumentItems(std::chrono::milliseconds limit = kAnswerLimit,
                                      DesktopCalls& calls = desktop_calls())
      : limit_(limit), calls_(calls) {}

  Result<std::optional<age::WipedBytes>, document_crypto::KeyringFault> find(std::string_view account) override;
  Result<Ok, document_crypto::KeyringFault> store(std::string_view account, std::span<const unsigned char> data,
                                                  std::shared_ptr<const void> hold) override;
  Result<Ok, document_crypto::KeyringFault> remove(std::string_view account, std::shared_ptr<const void> hold) override;

 private:
  template <class R, class Fn>
  Result<R, document_crypto::KeyringFault> bounded(Fn call);

  std::chrono::milliseconds limit_;
  DesktopCalls& calls_;
};

}  // namespace velmar
