/*
 * Runs one fixed sequence of loads, stores and removals against any store passed in, and expects
 * the same answers from each implementation. The main check needs a store that holds neither item:
 * it fills it, tries to overwrite, then removes both items, so a passing run leaves it empty
 * again. A second check covers a store with no keyring behind it, where all three operations must
 * fail alike.
 */
#pragma once
// What every LockedSecretStore does, checked the same way for the keyring
// and for the in-memory store the other suites use.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "locked/secret_store.hpp"

namespace velmar::test {

// Folds two outcomes into nullopt, no item and a failed load, but a failed load also fails the
// test, so the two are not confused.
inline std::optional<std::string> loaded(locked::LockedSecretStore& store, locked::LockedSecret secret) {
  auto item = store.load(secret);
  EXPECT_TRUE(item.ok()) << item.error().text();
  if (!item.ok() || !*item) return std::nullopt;
  return std::string((*item)->view());
}

inline void check_secret_store_contract(locked::LockedSecretStore& store) {
  using locked::LockedSecret;
  using locked::StoreMode;
  // The stores are expected to keep text as it is, so neither value has to be a usable key or a
  // complete PIN record.
  const std::string identity = "AGE-SECRET-KEY-1QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ";
  const std::string pin = R"({"version":1,"salt":"c2FsdA==","hash":"aGFzaA==","length":6,"failures":0})";

  EXPECT_EQ(loaded(store, LockedSecret::Identity), std::nullopt) << "no item yet is not an error";
  ASSERT_TRUE(store.remove(LockedSecret::Identity).ok()) << "removing nothing is not an error";

  ASSERT_TRUE(store.store(LockedSecret::Identity, identity, StoreMode::CreateOnly).ok());
  EXPECT_EQ(loaded(store, LockedSecret::Identity), identity);
  EXPECT_EQ(loaded(store, LockedSecret::PinRecord), std::nullopt) << "the two items are separate";

  // Creating over an item keeps the item; only Replace replaces.
  auto again = store.store(LockedSecret::Identity, identity + "X", StoreMode::CreateOnly);
  // Losing the key would make files locked with it unreadable, so a create over it must fail and
  // leave the first text in place.
  ASSERT_FALSE(again.ok()) << "a create-only store replaced the key";
  EXPECT_EQ(again.error().code, NativeError::Code::AlreadyExists) << again.error().text();
  EXPECT_EQ(loaded(store, LockedSecret::Identity), identity);

  ASSERT_TRUE(store.store(LockedSecret::PinRecord, pin, StoreMode::CreateOnly).ok());
  // The added space makes the new text differ from the old, so a Replace that did nothing would be
  // noticed.
  ASSERT_TRUE(store.store(LockedSecret::PinRecord, pin + " ", StoreMode::Replace).ok());
  EXPECT_EQ(loaded(store, LockedSecret::PinRecord), pin + " ") << "a second store replaces the text";
  EXPECT_EQ(loaded(store, LockedSecret::Identity), identity);

  ASSERT_TRUE(store.remove(LockedSecret::Identity).ok());
  EXPECT_EQ(loaded(store, LockedSecret::Identity), std::nullopt);
  EXPECT_EQ(loaded(store, LockedSecret::PinRecord), pin + " ");
  ASSERT_TRUE(store.remove(LockedSecret::PinRecord).ok());
}

inline void check_store_without_keyring(locked::LockedSecretStore& store) {
  using locked::LockedSecret;
  // Load, store and remove must all give this code, so callers can tell "no keyring" from "no
  // item".
  const auto expect_unsupported = [](const NativeError& e) {
    EXPECT_EQ(e.code, NativeError::Code::Unsupported) << e.text();
  };
  auto load = store.load(LockedSecret::Identity);
  ASSERT_FALSE(load.ok());
  expect_unsupported(load.error());
  auto put = store.store(LockedSecret::Identity, "AGE-SECRET-KEY-1SECRET", locked::StoreMode::CreateOnly);
  ASSERT_FALSE(put.ok());
  expect_unsupported(put.error());
  auto remove = store.remove(LockedSecret::PinRecord);
  ASSERT_FALSE(remove.ok());
  expect_unsupported(remove.error());
}

}  // namespace velmar::test
