#pragma once
// The locked-files secrets in the desktop keyring through the Secret Service
// (libsecret): one item per secret, with the attributes service and account,
// in the default collection. Without a Secret Service every call answers
// `unsupported`; nothing is ever written anywhere else. Calls block on the
// session bus: run them on the blocking pool.
#include "locked/secret_store.hpp"

namespace velmar {

class SecretServiceStore final : public locked::LockedSecretStore {
 public:
  Result<std::optional<locked::WipedBytes>, NativeError> load(locked::LockedSecret secret) override;
  Result<Ok, NativeError> store(locked::LockedSecret secret, std::string_view text) override;
  Result<Ok, NativeError> remove(locked::LockedSecret secret) override;
};

}  // namespace velmar
