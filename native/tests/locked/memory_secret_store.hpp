#pragma once
// The secret store for tests of its callers: items in memory, or (when made
// without a keyring) every call answering `unsupported` as the product does
// on a system without a Secret Service. `throws` makes every call escape
// with an exception, as a task that breaks down does.
#include <map>
#include <stdexcept>
#include <string>

#include "locked/secret_store.hpp"

namespace velmar::test {

class MemorySecretStore final : public locked::LockedSecretStore {
 public:
  explicit MemorySecretStore(bool keyring_running = true) : running_(keyring_running) {}

  bool throws = false;

  Result<std::optional<age::WipedBytes>, NativeError> load(locked::LockedSecret secret) override {
    if (throws) throw std::runtime_error("keyring connection dropped");
    if (!running_) return fail(locked::no_keyring_error());
    const auto it = items_.find(secret);
    if (it == items_.end()) return std::optional<age::WipedBytes>();
    age::WipedBytes out(it->second.size());
    std::copy(it->second.begin(), it->second.end(), out.data());
    out.resize(it->second.size());
    return std::optional(std::move(out));
  }
  Result<Ok, NativeError> store(locked::LockedSecret secret, std::string_view text, locked::StoreMode mode) override {
    if (throws) throw std::runtime_error("keyring connection dropped");
    if (!running_) return fail(locked::no_keyring_error());
    if (mode == locked::StoreMode::CreateOnly && items_.contains(secret)) return fail(locked::existing_item_error(secret));
    items_[secret] = std::string(text);
    return Ok{};
  }
  Result<Ok, NativeError> remove(locked::LockedSecret secret) override {
    if (!running_) return fail(locked::no_keyring_error());
    items_.erase(secret);
    return Ok{};
  }

 private:
  bool running_;
  std::map<locked::LockedSecret, std::string> items_;
};

}  // namespace velmar::test
