// The key's form, its cache and the store and clear steps over secret items
// whose answers each case chooses (the real keyring is the platform suite's).
#include "socials/api_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <thread>

#include "socials/scripted_items.hpp"
#include "support/platform_words.hpp"

namespace velmar::socials {
namespace {

using secret_items::SecretItemFault;

// "sk_" and four times the sixteen hex digits, 67 characters in all. It ends in "cdef", which the
// status texts below expect as lastFour.
const std::string kKey = "sk_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kFormMessage = "That is not a Zernio API key. Keys look like sk_ followed by 64 hex characters.";

// The kind picks the wording: Failed is reported as a store or clear that failed, Unreachable as
// an entry that could not be opened.
const SecretItemFault kLocked{SecretItemFault::Kind::Failed, "the collection is locked"};
const SecretItemFault kNoService{SecretItemFault::Kind::Unreachable, "no service"};
const NativeError kFileFault = NativeError::io_message("Remove Socials credentials", "/cfg/socials-credentials.json",
                                                       "Permission denied");

// A store over scripted items, with a file removal step that counts its calls and fails on
// request. The step captures this, so a Fixture must stay where it was built. The store comes last
// because it is made from items.
struct Fixture {
  std::shared_ptr<ScriptedItems> items = std::make_shared<ScriptedItems>();
  std::optional<NativeError> file_fault;
  int file_removals = 0;
  ApiKeyStore store{items, [this]() -> Result<Ok, NativeError> {
                      // Counted before the fault is looked at, so a removal that fails counts as
                      // well.
                      ++file_removals;
                      if (file_fault) return fail(*file_fault);
                      return Ok{};
                    }};
};

TEST(SocialsApiKeyForm, OnlyThePrefixAnd64LowerCaseHexDigitsPass) {
  EXPECT_EQ(kFormMessage.size(), 79u);
  // Each bad row breaks one rule: 63 digits, 65 digits, upper case, another prefix, and a last
  // character just past "f".
  const struct {
    std::string key;
    bool good;
  } cases[] = {
      {kKey, true},
      {kKey.substr(0, 66), false},
      {kKey + "0", false},
      {"sk_0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", false},
      {"pk_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", false},
      {"sk_0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto valid = validate_api_key(c.key);
    EXPECT_EQ(valid.ok(), c.good) << c.key;
    if (!valid.ok()) {
      EXPECT_EQ(valid.error().text(), kFormMessage);
    }
  }
}

TEST(SocialsApiKeyStore, StoresTheTrimmedKeyAndRefusesOtherForms) {
  // Pasted keys may carry any Unicode white space: no-break, em and
  // ideographic spaces, a line separator.
  for (const std::string& given : {"  " + kKey + "\n", kKey + " \t", "\n" + kKey, "\u00a0" + kKey + "\u2003",
                                   "\u3000" + kKey + "\u2028\n"}) {
    Fixture f;
    auto status = f.store.set_api_key(given);
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_EQ(status->dump(), R"({"present":true,"lastFour":"cdef","storage":"keychain"})");
    EXPECT_EQ(f.items->items.at(std::string(kApiKeyAccount)), kKey);
    // The credentials file is removed once for each key stored, so the key does not remain in two
    // places.
    EXPECT_EQ(f.file_removals, 1);
  }
  // A missing first letter, one digit too many and upper-case digits. The empty items and the zero
  // removals show that the form is checked before either place is touched.
  for (const std::string& bad : {kKey.substr(1), kKey + "a", "sk_" + std::string(64, 'A')}) {
    Fixture f;
    auto refused = f.store.set_api_key(bad);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(), kFormMessage);
    EXPECT_TRUE(f.items->items.empty());
    EXPECT_EQ(f.file_removals, 0);
  }
}

// status(false) answers from the cache alone, so it says "none" although the item is there.
// status(true) reads it and fills the cache, and from then on neither status nor require_api_key()
// reads again: finds stays at 1.
TEST(SocialsApiKeyStore, StatusWithoutInteractionNeverReadsStorage) {
  Fixture f;
  f.items->items[std::string(kApiKeyAccount)] = kKey;
  EXPECT_EQ(f.store.status(false).dump(), R"({"present":false,"lastFour":"","storage":"none"})");
  EXPECT_EQ(f.items->finds, 0);
  EXPECT_EQ(f.store.status(true).dump(), R"({"present":true,"lastFour":"cdef","storage":"keychain"})");
  EXPECT_EQ(f.store.status(false).dump(), R"({"present":true,"lastFour":"cdef","storage":"keychain"})");
  EXPECT_EQ(f.items->finds, 1);
  ASSERT_TRUE(f.store.require_api_key().ok());
  EXPECT_EQ(f.items->finds, 1);
}

TEST(SocialsApiKeyStore, AnEmptyOrNonTextItemOrAFailedReadIsNoKeyAndOnlyTheFailureIsReadAgain) {
  // The item holds the key as UTF-8 text; bytes that are not text are no key
  // (never a status naming them, nor a bearer token of raw bytes).
  for (const std::string& value : {std::string(), "sk_" + std::string(60, 'a') + "\xff\xfe\xc3\x28"}) {
    // The second value has the right prefix and length, 3 + 60 + 4 = 67 bytes, so only its last
    // four bytes, which are not UTF-8, can rule it out.
    Fixture odd;
    odd.items->items[std::string(kApiKeyAccount)] = value;
    EXPECT_FALSE(odd.store.load_api_key()) << value.size();
    EXPECT_FALSE(odd.store.load_api_key()) << value.size();
    // Two loads but one read: "no key" is an answer too, and it is cached like a key.
    EXPECT_EQ(odd.items->finds, 1) << value.size();
    EXPECT_EQ(odd.store.status(true).dump(), R"({"present":false,"lastFour":"","storage":"none"})");
  }

  Fixture locked;
  locked.items->items[std::string(kApiKeyAccount)] = kKey;
  // The key is present but cannot be read. The caller gets the same message as for no key, yet the
  // outcome must not be cached, as the second half shows.
  locked.items->find_fault = kLocked;
  auto missing = locked.store.require_api_key();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "Connect a Zernio API key in Settings ▸ Socials first.");
  // Unlocked later, the key is found: a failed read was never taken as "no key".
  locked.items->find_fault.reset();
  auto found = locked.store.require_api_key();
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(*found, kKey);
}

TEST(SocialsCredentialCache, LoadsWaitingOnAFailedReadShareItAndALaterLoadReadsAgain) {
  // A locked keyring whose unlock prompt the user dismisses: the calls that
  // came together take that one answer instead of prompting once each.
  CredentialCache cache;
  std::mutex lock;
  std::condition_variable changed;
  // Both flags are guarded by lock. The first tells the test that a read is under way, the second
  // lets that read end.
  bool reading = false, release = false;
  std::atomic<int> reads{0};
  // Three outcomes are possible here: a key, an empty optional for "no key", and a failure. This
  // reader reports a failure, but stays inside the read until released so that the other loads
  // arrive meanwhile. The 30 seconds bound the wait if the test stops early, since the futures of
  // std::async block in their destructors until the threads are done.
  const auto failing_read = [&]() -> Result<std::optional<LoadedKey>, Ok> {
    ++reads;
    std::unique_lock held(lock);
    reading = true;
    changed.notify_all();
    changed.wait_for(held, std::chrono::seconds(30), [&] { return release; });
    return fail(Ok{});
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto first = std::async(std::launch::async, [&] { return cache.load(failing_read); });
  {
    // The other loads may start only once the first is inside its read; otherwise one of them
    // could become the reader.
    std::unique_lock held(lock);
    ASSERT_TRUE(changed.wait_until(held, limit, [&] { return reading; })) << "the first load never read";
  }
  auto second = std::async(std::launch::async, [&] { return cache.load(failing_read); });
  auto third = std::async(std::launch::async, [&] { return cache.load(failing_read); });
  while (cache.loads_begun() < 3 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  // All three must have begun before the release. A load that came later would rightly read for
  // itself, and the count of one read below would not hold.
  ASSERT_EQ(cache.loads_begun(), 3u) << "the other loads never began";
  {
    std::lock_guard held(lock);
    // Changed under the lock, so the reader cannot miss it between testing the flag and going to
    // sleep.
    release = true;
  }
  changed.notify_all();
  for (auto* load : {&first, &second, &third}) {
    ASSERT_EQ(load->wait_until(limit), std::future_status::ready);
    EXPECT_FALSE(load->get());
  }
  EXPECT_EQ(reads, 1);
  EXPECT_FALSE(cache.cached());

  // Unlocked afterwards: the next load reads again and keeps what it found.
  const auto found = cache.load([&]() -> Result<std::optional<LoadedKey>, Ok> {
    ++reads;
    return std::optional<LoadedKey>(LoadedKey{kKey});
  });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->key, kKey);
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(cache.cached());
}

// The keyring is written first. If that fails, the file is not removed, so a key kept there is not
// lost, and the cache stays empty.
TEST(SocialsApiKeyStore, KeyringFailuresWhileStoringLeaveEverythingAsItWas) {
  const std::string item = "Zernio " + platform_words::kKeyring;
  const struct {
    const char* name;
    SecretItemFault fault;
    std::string text;
  } cases[] = {
      {"no keyring", kNoService, "Open " + item + " entry failed: no service"},
      {"a failed write", kLocked, "Store Zernio key failed: the collection is locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.items->store_fault = c.fault;
    auto stored = f.store.set_api_key(kKey);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().text(), c.text);
    EXPECT_EQ(f.file_removals, 0);
    // Without interaction only the cache is asked, so this shows that the refused key was not kept
    // in memory.
    EXPECT_EQ(f.store.status(false).dump(), R"({"present":false,"lastFour":"","storage":"none"})");
  }
}

// Here the keyring write succeeds and the file removal after it fails. The new item is taken out
// again and the removal's error is returned as it is.
TEST(SocialsApiKeyStore, AFailedFileRemovalRollsTheStoredKeyBack) {
  Fixture rolled;
  rolled.file_fault = kFileFault;
  auto stored = rolled.store.set_api_key(kKey);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().text(), kFileFault.text());
  EXPECT_TRUE(rolled.items->items.empty());
  EXPECT_FALSE(rolled.store.cached_api_key());

  // The rollback fails too. The message then names both failures, and the key is still not cached
  // even though the store reported an error halfway.
  Fixture both;
  both.file_fault = kFileFault;
  both.items->remove_fault = kLocked;
  auto failed = both.store.set_api_key(kKey);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(),
            "Store Zernio key failed: fallback cleanup failed (" + kFileFault.text() + "); " + platform_words::kKeyring +
                " rollback also failed (Roll back Zernio key failed: the collection is locked)");
  EXPECT_FALSE(both.store.cached_api_key());
}

// Clearing tries both places even if the first fails, and joins the messages with "; ", the
// keyring's before the file's. Once it has succeeded, the key is gone from the cache as well as
// the items.
TEST(SocialsApiKeyStore, ClearingGathersEveryFailureAndKeepsTheCacheOnFailure) {
  Fixture clean;
  ASSERT_TRUE(clean.store.set_api_key(kKey).ok());
  ASSERT_TRUE(clean.store.clear_api_key().ok());
  EXPECT_TRUE(clean.items->items.empty());
  auto none = clean.store.require_api_key();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text(), "Connect a Zernio API key in Settings ▸ Socials first.");
  ASSERT_TRUE(clean.store.clear_api_key().ok()) << "clearing nothing succeeds";

  const std::string item = "Zernio " + platform_words::kKeyring;
  const struct {
    const char* name;
    std::optional<SecretItemFault> item_fault;
    std::optional<NativeError> file_fault;
    std::string message;
  } cases[] = {
      {"both fail, the item first", kLocked, kFileFault,
       "Clear " + item + " key failed: the collection is locked; " + kFileFault.text()},
      {"no keyring", kNoService, std::nullopt, "Open " + item + " entry failed: no service"},
      {"only the file", std::nullopt, kFileFault, kFileFault.text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Stored while nothing fails yet, so that the item and the cache are filled; the faults set
    // next then meet only the clear.
    ASSERT_TRUE(f.store.set_api_key(kKey).ok());
    f.items->remove_fault = c.item_fault;
    f.file_fault = c.file_fault;
    auto cleared = f.store.clear_api_key();
    ASSERT_FALSE(cleared.ok());
    EXPECT_EQ(cleared.error().text(), "Clear Zernio credentials failed: " + c.message);
    EXPECT_TRUE(f.store.cached_api_key()) << "the cache is left as it was";
  }
}

TEST(SocialsApiKeyStore, AHoldLetGoAfterTheStoreIsGoneTouchesNothingOfIt) {
  // A keyring call's thread lets go of its hold when it ends, which may be
  // after the store that handed it out is gone (a call given up on, or one
  // that answered just before its caller returned). The store lives in
  // memory the case owns, so a late release that wrote into it is seen
  // whichever way the build is made.
  auto items = std::make_shared<ScriptedItems>();
  items->keep_holds = true;
  // Raw memory with the store's size and alignment. It outlives the store built in it, so its
  // bytes may still be looked at afterwards.
  alignas(ApiKeyStore) std::byte memory[sizeof(ApiKeyStore)];
  auto* store = new (memory) ApiKeyStore(items, []() -> Result<Ok, NativeError> { return Ok{}; });
  ASSERT_TRUE(store->set_api_key(kKey).ok());
  // Exactly one hold must have been kept from storing the key. With none, the release below would
  // prove nothing.
  ASSERT_EQ(items->kept_holds.size(), 1u);
  store->~ApiKeyStore();
  constexpr std::byte kGone{0xA5};
  // Filled only after the destructor has run, so that its own writes are not mistaken for a late
  // one.
  std::memset(memory, std::to_integer<int>(kGone), sizeof memory);
  // Drops the last hold now that the store is gone. A release that wrote into the store would
  // change at least one byte of the pattern.
  items->kept_holds.clear();
  EXPECT_TRUE(std::all_of(std::begin(memory), std::end(memory), [&](std::byte b) { return b == kGone; }));
}

// Three characters are too few to show and count as no key; four are enough. The third key ends in
// a, b, é, d: four characters but five bytes, so counting bytes would lose the "a". Its literal is
// split because a "d" right after the escape would be read as another hex digit.
TEST(SocialsApiKeyStatus, LastFourCountsCharactersNotBytes) {
  EXPECT_EQ(api_key_status(LoadedKey{"abc"}).dump(), R"({"present":false,"lastFour":"","storage":"none"})");
  EXPECT_EQ(api_key_status(LoadedKey{"abcd"}).dump(), R"({"present":true,"lastFour":"abcd","storage":"keychain"})");
  EXPECT_EQ(api_key_status(LoadedKey{"xxab\xc3\xa9" "d"}).at("lastFour").get<std::string>(), "ab\xc3\xa9" "d");
  EXPECT_EQ(api_key_status(std::nullopt).at("storage").get<std::string>(), "none");
}

}  // namespace
}  // namespace velmar::socials
