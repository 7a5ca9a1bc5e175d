// The in-memory store keeps the same contract as the keyring (whose own
// suite runs the same checks against gnome-keyring).
#include <gtest/gtest.h>

#include "locked/memory_secret_store.hpp"
#include "locked/secret_store_contract.hpp"

namespace velmar::locked {
namespace {

TEST(SecretStore, MemoryStoreKeepsTheContract) {
  test::MemorySecretStore store;
  test::check_secret_store_contract(store);
}

TEST(SecretStore, MemoryStoreWithoutKeyringAnswersUnsupported) {
  test::MemorySecretStore store(false);
  test::check_store_without_keyring(store);
}

}  // namespace
}  // namespace velmar::locked
