#pragma once
// The chat trust records in the desktop keyring through the Secret Service:
// binary items filed under service "com.velmar.app" and the scope's record
// and marker accounts, in the default collection. Only production scopes
// are served. Every call has a time limit; the scope's lock stays held
// until a call given up on has really ended. Without a reachable keyring
// every operation answers Closed; nothing is kept anywhere else.
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/desktop_call.hpp"
#include "trust/trust_storage.hpp"

namespace velmar {

class NativeRecords final : public trust::Records {
 public:
  // Long enough for the user to answer the keyring's own unlock prompt.
  static constexpr std::chrono::milliseconds kAnswerLimit = std::chrono::minutes(2);

  explicit NativeRecords(std::chrono::milliseconds limit = kAnswerLimit, DesktopCalls& calls = desktop_calls())
      : limit_(limit), calls_(calls) {}

  Result<Ok, trust::ChatError> ready(const trust::LocalTrustScope& scope) override;
  Result<std::unique_ptr<trust::RecordTransaction>, trust::ChatError> transaction(
      std::shared_ptr<const UniqueFd> lock) override;

 private:
  std::chrono::milliseconds limit_;
  DesktopCalls& calls_;
};

// The trust records of the signed-in account, their lock files in
// `lock_dir` (the private configuration directory).
std::shared_ptr<trust::ProtectedStore> local_trust_keychain(std::filesystem::path lock_dir,
                                                            trust::LocalStoreOptions options = {});

}  // namespace velmar
