#pragma once
// Keyring items in memory, for the credential store's own rules; the
// Secret Service itself is tested in the platform suite.
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "secret_items/secret_items.hpp"

namespace velmar::cloud_session::test {

using secret_items::SecretItemFault;

class MemorySecrets final : public secret_items::SecretItems {
 public:
  Result<std::optional<age::WipedBytes>, SecretItemFault> find(std::string_view account) override {
    std::lock_guard guard(lock_);
    ++finds;
    if (throw_on_find) throw std::runtime_error(*throw_on_find);
    if (fault) return fail(*fault);
    auto it = items.find(std::string(account));
    if (it == items.end()) return std::optional<age::WipedBytes>();
    age::WipedBytes out(it->second.size());
    std::copy(it->second.begin(), it->second.end(), out.data());
    out.resize(it->second.size());
    return std::optional(std::move(out));
  }
  Result<Ok, SecretItemFault> store(std::string_view account, std::string_view, std::span<const unsigned char> data,
                                    std::shared_ptr<const void>) override {
    std::lock_guard guard(lock_);
    if (fault) return fail(*fault);
    items[std::string(account)] = std::string(data.begin(), data.end());
    return Ok{};
  }
  Result<Ok, SecretItemFault> remove(std::string_view account, std::shared_ptr<const void>) override {
    std::lock_guard guard(lock_);
    if (throw_on_remove) throw std::runtime_error(*throw_on_remove);
    if (fault) return fail(*fault);
    items.erase(std::string(account));
    return Ok{};
  }

  std::map<std::string, std::string> items;
  std::optional<SecretItemFault> fault;
  // A keyring call that never answers at all: the store's task ends
  // without a result.
  std::optional<std::string> throw_on_find, throw_on_remove;
  int finds = 0;

 private:
  std::mutex lock_;
};

}  // namespace velmar::cloud_session::test
