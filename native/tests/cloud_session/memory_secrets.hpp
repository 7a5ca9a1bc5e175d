#pragma once
// Keyring items in memory, for the credential store's own rules; the
// Secret Service itself is tested in the platform suite.
#include <map>
#include <mutex>
#include <string>

#include "cloud_session/secret_items.hpp"

namespace velmar::cloud_session::test {

class MemorySecrets final : public SecretItems {
 public:
  Result<std::optional<age::WipedBytes>, SecretItemFault> find(std::string_view account) override {
    std::lock_guard guard(lock_);
    ++finds;
    if (fault) return fail(*fault);
    auto it = items.find(std::string(account));
    if (it == items.end()) return std::optional<age::WipedBytes>();
    age::WipedBytes out(it->second.size());
    std::copy(it->second.begin(), it->second.end(), out.data());
    out.resize(it->second.size());
    return std::optional(std::move(out));
  }
  Result<Ok, SecretItemFault> remove(std::string_view account) override {
    std::lock_guard guard(lock_);
    if (fault) return fail(*fault);
    items.erase(std::string(account));
    return Ok{};
  }

  std::map<std::string, std::string> items;
  std::optional<SecretItemFault> fault;
  int finds = 0;

 private:
  std::mutex lock_;
};

}  // namespace velmar::cloud_session::test
