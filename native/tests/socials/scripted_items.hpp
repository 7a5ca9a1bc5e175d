#pragma once
// Secret items in memory whose answers each case chooses: a scripted fault
// per operation (the real keyring is the platform suite's).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "secret_items/secret_items.hpp"

namespace velmar::socials {

using secret_items::SecretItemFault;

// Items in memory, with a scripted fault per operation. With `keep_holds`
// the holds handed to stores and removals stay here until the case lets
// them go, as a keyring call given up on at its deadline keeps them.
class ScriptedItems final : public secret_items::SecretItems {
 public:
  std::map<std::string, std::string> items;
  std::optional<SecretItemFault> find_fault, store_fault, remove_fault;
  int finds = 0;
  bool keep_holds = false;
  std::vector<std::shared_ptr<const void>> kept_holds;

  Result<std::optional<age::WipedBytes>, SecretItemFault> find(std::string_view account) override {
    ++finds;
    if (find_fault) return fail(*find_fault);
    auto it = items.find(std::string(account));
    if (it == items.end()) return std::optional<age::WipedBytes>();
    return std::optional<age::WipedBytes>(age::wiped_copy(it->second));
  }
  Result<Ok, SecretItemFault> store(std::string_view account, std::string_view, std::span<const unsigned char> data,
                                    std::shared_ptr<const void> hold) override {
    if (keep_holds) kept_holds.push_back(std::move(hold));
    if (store_fault) return fail(*store_fault);
    items[std::string(account)] = std::string(reinterpret_cast<const char*>(data.data()), data.size());
    return Ok{};
  }
  Result<Ok, SecretItemFault> remove(std::string_view account, std::shared_ptr<const void> hold) override {
    if (keep_holds) kept_holds.push_back(std::move(hold));
    if (remove_fault) return fail(*remove_fault);
    items.erase(std::string(account));
    return Ok{};
  }
};

}  // namespace velmar::socials
