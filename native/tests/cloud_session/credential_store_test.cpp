// The credential store over real files in a temporary configuration folder,
// with the keyring in memory: loads and the cache, the tombstones of the
// two clears, the limits of each file, the lock file's checks, and the
// old fallback file, which is cleaned but never answered from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "cloud_session/credentials.hpp"
#include "fs/fs_step.hpp"
#include "config_source.hpp"
#include "memory_secrets.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar::cloud_session {
namespace {

namespace fs = std::filesystem;
using velmar::test::read_file;
using velmar::test::write_file;

// Each test runs a real store over its own temporary folder, in-memory keyring and cache, all
// owned by the fixture. A test plants raw JSON in the state file or a value in the keyring, calls
// the store, then compares the answer with exact file bytes, permission bits and the count of
// keyring reads. The production part of the state file steers the outcome: an unchanged epoch lets
// a load answer from the cache, a revoked flag makes it answer none, and a clear writes a raised
// epoch with the flag set. Fixture state lasts through a whole test, so the table loops replant
// files or items and unload the cache where an earlier case would otherwise decide a later one.
const std::string kAccount(kCredentialAccount);

class CredentialStoreTest : public ::testing::Test {
 protected:
  // This gives the path without creating the folder. Tests that plant a file create it first,
  // while the others leave that to the store.
  fs::path config() const { return dir_.path() / "config" / "com.velmar.app"; }
  fs::path state_file() const { return config() / "cloud-session-state.json"; }
  fs::path fallback_file() const { return config() / "cloud-credentials.json"; }
  // The text is written as it stands, so a test can plant a state that does not parse or is too
  // long.
  void plant_state(std::string_view text) {
    fs::create_directories(config());
    write_file(state_file(), text);
  }
  std::string state() const { return read_file(state_file()); }
  // lstat looks at the name itself, so a link would show its own mode and not its target's. The
  // mask drops the file type and keeps the permission and special bits. As st starts zeroed, a
  // missing file gives mode 0, which fails a comparison with 0600.
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
  }

  // The order of these members matters: the initializer of store_ calls config(), which reads
  // dir_, and passes secrets_ and cache_, so all three must be constructed before it. Destruction
  // runs the other way, with the store going first.
  velmar::test::TempDir dir_;
  test::MemorySecrets secrets_;
  CredentialCache cache_;
  CredentialStore store_{test::config_source(config()), secrets_, cache_};
};

// A result has two layers here: ok() says the load worked, and the optional inside it says whether
// there was a credential. "None" is a successful answer and is cached like a found one, which is
// why two loads make one keyring read.
TEST_F(CredentialStoreTest, NothingStoredAnswersNoneAndIsCached) {
  auto first = store_.load_refresh_token();
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_FALSE(*first);
  auto second = store_.load_refresh_token();
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(*second);
  EXPECT_EQ(secrets_.finds, 1) << "the second load read the keyring again";
  EXPECT_FALSE(fs::exists(state_file())) << "a load wrote the state";
}

TEST_F(CredentialStoreTest, TheCacheFollowsTheEpoch) {
  secrets_.items[kAccount] = "first";
  plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":3,"revoked":false}})");
  auto a = store_.load_refresh_token();
  ASSERT_TRUE(a.ok() && *a);
  EXPECT_EQ((*a)->secret->view(), "first");
  // The item changes while the epoch stays 3, so the next load must not notice it. Raising the
  // epoch to 4 further down is what makes the store read the keyring again.
  secrets_.items[kAccount] = "second";
  auto b = store_.load_refresh_token();
  ASSERT_TRUE(b.ok() && *b);
  // The pointers are compared, not the text, to show that both answers share one secret object.
  EXPECT_EQ((*b)->secret.get(), (*a)->secret.get()) << "the same epoch answers the cached secret";
  plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":4,"revoked":false}})");
  auto c = store_.load_refresh_token();
  ASSERT_TRUE(c.ok() && *c);
  EXPECT_EQ((*c)->secret->view(), "second");
}

// There are three outcomes: a value, an error, or none. A row with answered false and a null error
// expects none, as the empty item does.
TEST_F(CredentialStoreTest, KeyringValuesByTheirSize) {
  struct Case {
    const char* name;
    std::string value;
    bool answered;
    const char* error;  // when neither answered nor none
  };
  // 16384 bytes is the largest value accepted. The row that is both 16385 bytes long and not UTF-8
  // expects the read error, which fixes the encoding check as the one reported before the size.
  // The NUL row passes its length of 5 explicitly, since a string built from the bare literal
  // would stop after "ab".
  const std::vector<Case> cases = {
      {"16384 bytes", std::string(16384, 'a'), true, nullptr},
      {"16385 bytes", std::string(16385, 'a'), false, "Cloud refresh token has an invalid size"},
      {"a NUL byte", std::string("ab\0cd", 5), false, "Cloud refresh token has an invalid size"},
      {"not UTF-8", "\xFF\xFE", false, "Read cloud keyring entry"},
      {"too long and not UTF-8", std::string(16384, 'a') + "\xFF", false, "Read cloud keyring entry"},
      {"empty", "", false, nullptr},
  };
  for (const auto& c : cases) {
    secrets_.items[kAccount] = c.value;
    // No state file is planted, so the epoch is the same for all rows. Without the unload, a later
    // row could be answered with the secret cached by an earlier one.
    cache_.unload();
    auto loaded = store_.load_refresh_token();
    if (c.error) {
      ASSERT_FALSE(loaded.ok()) << c.name;
      EXPECT_NE(loaded.error().text().find(c.error), std::string::npos) << c.name << ": " << loaded.error().text();
      continue;
    }
    ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error().text();
    EXPECT_EQ(loaded->has_value(), c.answered) << c.name;
    if (c.answered) {
      EXPECT_EQ((*loaded)->secret->view(), c.value) << c.name;
    }
  }
}

// The old fallback file holds a whole credential in plain text. It is
// never a source: with no keyring item the answer is none.
TEST_F(CredentialStoreTest, TheFallbackFileIsNeverAnsweredFrom) {
  fs::create_directories(config());
  write_file(fallback_file(), R"({"refreshTokenProduction":"plain-text-credential"})");
  // An empty item counts as nothing stored, so this is a load with no credential in the keyring
  // and one lying in the file.
  secrets_.items[kAccount] = "";
  auto loaded = store_.load_refresh_token();
  ASSERT_TRUE(loaded.ok()) << loaded.error().text();
  EXPECT_FALSE(*loaded);
  // A load leaves the file byte for byte as it was; removing the credential from it is the work of
  // a clear.
  EXPECT_EQ(read_file(fallback_file()), R"({"refreshTokenProduction":"plain-text-credential"})");
}

// The flag in the state file decides before the keyring is asked, so an item that is still stored
// stays unread. The load also carries the flag over into the cache.
TEST_F(CredentialStoreTest, ARevokedStateAnswersNoneWithoutTheKeyring) {
  secrets_.items[kAccount] = "stored";
  plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":4,"revoked":true}})");
  auto loaded = store_.load_refresh_token();
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(*loaded);
  EXPECT_EQ(secrets_.finds, 0);
  EXPECT_TRUE(cache_.is_revoked());
}

TEST_F(CredentialStoreTest, LoadForEpoch) {
  secrets_.items[kAccount] = "stored";
  plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":0,"revoked":false}})");
  // The request matches the file here, epoch 0 and not revoked, and is still answered with none.
  auto zero = store_.load_refresh_token_for_epoch(0);
  ASSERT_TRUE(zero.ok());
  EXPECT_FALSE(*zero) << "epoch 0 never names a session";
  plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":5,"revoked":false}})");
  // The file is at 5 and the caller asks for 4, so a caller holding an older epoch gets none, not
  // the newer session's secret and not an error.
  auto stale = store_.load_refresh_token_for_epoch(4);
  ASSERT_TRUE(stale.ok());
  EXPECT_FALSE(*stale);
  auto current = store_.load_refresh_token_for_epoch(5);
  ASSERT_TRUE(current.ok() && *current);
  EXPECT_EQ((*current)->secret->view(), "stored");
  // This revokes in memory alone: the file still says epoch 5 and not revoked. The cache's mark
  // must be enough to answer none.
  cache_.revoke();
  // The count is taken now because the load for epoch 5 above may already have read the keyring;
  // what matters is that it does not grow.
  const int finds = secrets_.finds;
  auto revoked = store_.load_refresh_token_for_epoch(5);
  ASSERT_TRUE(revoked.ok());
  EXPECT_FALSE(*revoked);
  EXPECT_EQ(secrets_.finds, finds);
}

TEST_F(CredentialStoreTest, SessionStateFilesThatAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // The oversized text is 4097 spaces, which is not JSON either, so its message shows that the
  // size is checked before parsing. Where the expected text ends in a colon, the detail after it
  // is left open.
  const std::vector<Case> cases = {
      {"4097 bytes", std::string(4097, ' '), "Cloud session state is too large"},
      {"no staging", R"({"production":{"epoch":1,"revoked":false}})", "Cloud session state is invalid: missing field `staging`"},
      {"an unknown key", R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":1,"revoked":false},"x":1})",
       "Cloud session state is invalid: "},
      {"a repeated key", R"({"staging":{"epoch":0,"revoked":false},"staging":{"epoch":0,"revoked":false}})",
       "Cloud session state is invalid: "},
      {"a negative epoch", R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":-1,"revoked":false}})",
       "Cloud session state is invalid: "},
  };
  for (const auto& c : cases) {
    plant_state(c.text);
    auto loaded = store_.load_refresh_token();
    ASSERT_FALSE(loaded.ok()) << c.name;
    EXPECT_EQ(loaded.error().text().find(c.error) == std::string::npos, false) << c.name << ": " << loaded.error().text();
  }
}

// With no state file the epoch counts from 0, so the first clear writes 1. The second one writes 2
// although the state is already revoked: the unconditional clear raises the epoch regardless of
// the flag.
TEST_F(CredentialStoreTest, ClearingWithNothingStoredLeavesATombstone) {
  ASSERT_TRUE(store_.clear_refresh_token().ok());
  // The whole text is compared, so the key order and the absence of spaces are part of what is
  // checked.
  EXPECT_EQ(state(), R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":1,"revoked":true}})");
  EXPECT_EQ(mode_of(state_file()), 0600);
  EXPECT_FALSE(fs::exists(fallback_file()));
  ASSERT_TRUE(store_.clear_refresh_token().ok());
  EXPECT_EQ(state(), R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":2,"revoked":true}})");
}

// The staging part starts with values unlike the defaults, 9 and revoked, so a clear that rebuilt
// the file from scratch would be caught.
TEST_F(CredentialStoreTest, ClearingRemovesTheItemAndKeepsStaging) {
  secrets_.items[kAccount] = "stored";
  plant_state(R"({"staging":{"epoch":9,"revoked":true},"production":{"epoch":4,"revoked":false}})");
  ASSERT_TRUE(store_.clear_refresh_token().ok());
  EXPECT_FALSE(secrets_.items.contains(kAccount));
  EXPECT_EQ(state(), R"({"staging":{"epoch":9,"revoked":true},"production":{"epoch":5,"revoked":true}})");
  auto loaded = store_.load_refresh_token();
  ASSERT_TRUE(loaded.ok());
  EXPECT_FALSE(*loaded);
}

TEST_F(CredentialStoreTest, ClearingCleansTheFallbackFile) {
  struct Case {
    const char* name;
    std::string before;
    // An empty optional means that the clear must delete the file; otherwise this is its exact new
    // text.
    std::optional<std::string> after;  // none: the file is gone
  };
  // Once the production credential is dropped, the file survives if an entry with a value remains;
  // a null entry does not count. The entries are written in a fixed order, not the order found:
  // deviceIdStaging comes first in one input and second in its output. That rewrite happens even
  // when there was no credential to remove.
  const std::vector<Case> cases = {
      {"only the credential", R"({"refreshTokenProduction":"secret"})", std::nullopt},
      {"with a device id", R"({"refreshTokenProduction":"secret", "deviceIdProduction":"dev-1"})",
       R"({"deviceIdProduction":"dev-1"})"},
      {"staging entries kept in order", R"({"deviceIdStaging":"d","refreshTokenStaging":"s","refreshTokenProduction":"p"})",
       R"({"refreshTokenStaging":"s","deviceIdStaging":"d"})"},
      {"no credential and no entry", R"({"deviceIdStaging":null})", std::nullopt},
      {"an empty object", "{}", std::nullopt},
      {"no credential, entries rewritten in order", R"({"deviceIdProduction":"dev-1","refreshTokenStaging":"s"})",
       R"({"refreshTokenStaging":"s","deviceIdProduction":"dev-1"})"},
  };
  for (const auto& c : cases) {
    fs::create_directories(config());
    write_file(fallback_file(), c.before);
    // The file starts out readable by others, so finding 0600 afterwards shows that the clear
    // tightened it.
    fs::permissions(fallback_file(), fs::perms(0644));
    ASSERT_TRUE(store_.clear_refresh_token().ok()) << c.name;
    EXPECT_EQ(fs::exists(fallback_file()), c.after.has_value()) << c.name;
    if (c.after) {
      EXPECT_EQ(read_file(fallback_file()), *c.after) << c.name;
      EXPECT_EQ(mode_of(fallback_file()), 0600) << c.name;
      fs::remove(fallback_file());
    }
  }
}

// A clear has three places to deal with: the state file, the keyring and the fallback file. A bad
// fallback file makes the call report failure, yet the tombstone is written and the item removed
// all the same, and the bad file is left untouched.
TEST_F(CredentialStoreTest, ABadFallbackFileFailsTheClearButTheTombstoneStays) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"32769 bytes", std::string(32769, ' '), "Cloud credential fallback is too large"},
      {"an unknown key", R"({"other":"x"})", "Cloud credential fallback is invalid"},
      {"not UTF-8", "{\"deviceIdStaging\":\"\xFF\"}", "Cloud credential fallback is not UTF-8: "},
      {"a device id of 257 bytes", R"({"deviceIdStaging":")" + std::string(257, 'd') + "\"}",
       "Cloud device ID has an invalid size"},
  };
  // This follows the epoch on disk. The state carries over between rows and each failed clear
  // still raises it by one, so the four rows end at 1, 2, 3 and 4.
  std::uint64_t epoch = 0;
  for (const auto& c : cases) {
    fs::create_directories(config());
    write_file(fallback_file(), c.text);
    // The row before removed the item, so it is put back; otherwise the check that it is gone
    // would prove nothing.
    secrets_.items[kAccount] = "stored";
    auto cleared = store_.clear_refresh_token();
    ++epoch;
    ASSERT_FALSE(cleared.ok()) << c.name;
    EXPECT_EQ(cleared.error().operation, "Clear cloud refresh token") << c.name;
    EXPECT_NE(cleared.error().message.find(c.error), std::string::npos) << c.name << ": " << cleared.error().message;
    EXPECT_FALSE(secrets_.items.contains(kAccount)) << c.name << ": the keyring item stays when the file is bad";
    EXPECT_EQ(state(), R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":)" + std::to_string(epoch) +
                           R"(,"revoked":true}})")
        << c.name;
    EXPECT_EQ(read_file(fallback_file()), c.text) << c.name;
  }
}

// The result holds a bool: true when this call cleared, false when it had nothing to do. Neither
// is an error.
TEST_F(CredentialStoreTest, ConditionalClear) {
  secrets_.items[kAccount] = "stored";
  plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":6,"revoked":false}})");
  const std::string before = state();
  auto stale = store_.clear_refresh_token_if_epoch(5);
  ASSERT_TRUE(stale.ok());
  EXPECT_FALSE(*stale);
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(secrets_.items.contains(kAccount));
  EXPECT_FALSE(cache_.is_revoked()) << "a stale epoch unloads the cache";
  auto current = store_.clear_refresh_token_if_epoch(6);
  ASSERT_TRUE(current.ok());
  EXPECT_TRUE(*current);
  EXPECT_EQ(state(), R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":7,"revoked":true}})");
  EXPECT_FALSE(secrets_.items.contains(kAccount));
  // Epoch 7 matches the file, but it is the tombstone just written, so the call answers false and
  // does not move on to 8. The unconditional clear would have raised it.
  auto again = store_.clear_refresh_token_if_epoch(7);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again) << "a revoked epoch is not cleared twice";
  EXPECT_TRUE(cache_.is_revoked());
}

// The epoch is at the largest 64-bit value, where adding one would wrap to 0. Both clears must
// refuse before they touch the file or the keyring.
TEST_F(CredentialStoreTest, AnExhaustedEpochChangesNothing) {
  const std::string max = std::to_string(std::numeric_limits<std::uint64_t>::max());
  plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":)" + max + R"(,"revoked":false}})");
  secrets_.items[kAccount] = "stored";
  const std::string before = state();
  auto clear = store_.clear_refresh_token();
  ASSERT_FALSE(clear.ok());
  EXPECT_EQ(clear.error().code, NativeError::Code::LimitReached);
  EXPECT_EQ(clear.error().limit, "Cloud session epoch is exhausted");
  // This drops what the first clear left in the cache, so the check at the end speaks for the
  // conditional clear.
  cache_.unload();
  auto conditional = store_.clear_refresh_token_if_epoch(std::numeric_limits<std::uint64_t>::max());
  ASSERT_FALSE(conditional.ok());
  EXPECT_EQ(conditional.error().limit, "Cloud session epoch is exhausted");
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(secrets_.items.contains(kAccount));
  // The disk and the keyring are unchanged, yet the cache is revoked, so within this process a
  // load for an epoch answers none.
  EXPECT_TRUE(cache_.is_revoked());
}

TEST_F(CredentialStoreTest, TheLockFileMustBeAPrivateRegularFile) {
  fs::create_directories(config());
  const auto lock = config() / "cloud-credentials.lock";
  // The target does not exist. An open that followed the link and created the file would make
  // "elsewhere" appear, which is checked below.
  fs::create_symlink(dir_.path() / "elsewhere", lock);
  auto linked = store_.load_refresh_token();
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().message, "The cloud credential lock must be a regular file, not a symlink");
  EXPECT_FALSE(fs::exists(dir_.path() / "elsewhere"));
  fs::remove(lock);
  write_file(lock, "");
  // A lock file with wider permissions is not refused; the load goes through and narrows it to
  // 0600.
  fs::permissions(lock, fs::perms(0644));
  ASSERT_TRUE(store_.load_refresh_token().ok());
  EXPECT_EQ(mode_of(lock), 0600);
}

// The store's files are opened through the shared opener of regular files,
// whose refusals pass through unchanged; nothing behind a link is read or
// replaced, and an open file is made private.
TEST_F(CredentialStoreTest, WhatSitsAtTheStoreFilesNames) {
  const std::string valid = R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":1,"revoked":false}})";
  // The link target lies outside the configuration folder, so wiping that folder between rows
  // removes the link and not this file.
  const fs::path planted = dir_.path() / "planted.json";
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool clearing;         // else loading
    nlohmann::json error;  // null: succeeds
  };
  const auto link_at = [&](fs::path at) {
    // The path is captured by copy because this inner lambda runs long after link_at has returned,
    // when a reference to its parameter would dangle.
    return [&, at] {
      write_file(planted, valid);
      fs::create_symlink(planted, at);
    };
  };
  // ELOOP is what open reports for a link it was told not to follow. A load and a clear both pass
  // this error on as it is, while a link at the fallback file has its text wrapped in the clear's
  // own error.
  const nlohmann::json linked_state = NativeError::io_errno("Open file", state_file(), ELOOP).to_json();
  const std::vector<Case> cases = {
      {"a link at the session state", link_at(state_file()), false, linked_state},
      {"a link at the session state, clearing", link_at(state_file()), true, linked_state},
      {"a folder at the session state", [&] { fs::create_directory(state_file()); }, false,
       {{"code", "invalid_argument"}, {"message", "Path is not a regular file"}}},
      {"a link at the fallback file, clearing", link_at(fallback_file()), true,
       NativeError::io_message("Clear cloud refresh token", std::nullopt,
                               NativeError::io_errno("Open file", fallback_file(), ELOOP).text())
           .to_json()},
      {"a state file others may read",
       [&] {
         write_file(state_file(), valid);
         fs::permissions(state_file(), fs::perms(0644));
       },
       false, nullptr},
  };
  for (const auto& c : cases) {
    // Each row starts from an empty folder: create_symlink and create_directory need the name to
    // be free, and a tombstone from a clearing row would answer the next load.
    fs::remove_all(config());
    fs::remove(planted);
    fs::create_directories(config());
    c.plant();
    cache_.unload();
    std::optional<NativeError> error;
    if (c.clearing) {
      if (auto r = store_.clear_refresh_token(); !r) error = r.error();
    } else {
      if (auto r = store_.load_refresh_token(); !r) error = r.error();
    }
    if (c.error.is_null()) {
      // The message after the check is evaluated only when the check fails, so the empty optional
      // is not dereferenced on success.
      EXPECT_FALSE(error) << c.name << ": " << error->text();
      EXPECT_EQ(mode_of(state_file()), 0600) << c.name;
      continue;
    }
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(nlohmann::json(error->to_json()), c.error) << c.name;
    // The folder row plants no target, so there is nothing to compare for it.
    if (fs::exists(planted)) {
      EXPECT_EQ(read_file(planted), valid) << c.name << ": the link's target was changed";
    }
  }
}

TEST_F(CredentialStoreTest, KeyringFaultsAreWordedForTheKeyring) {
  struct Case {
    SecretItemFault fault;
    const char* load_operation;
    const char* clear_message;
  };
  // An unreachable keyring is reported as a failure to open the entry, any other fault as a
  // failure of the operation itself. The keyring's own message is kept in both.
  const std::vector<Case> cases = {
      {{SecretItemFault::Kind::Unreachable, "no keyring here"}, "Open cloud keyring entry",
       "Open cloud refresh-token entry failed: no keyring here"},
      {{SecretItemFault::Kind::Failed, "The keyring is locked"}, "Read cloud keyring entry",
       "Clear cloud refresh token from keyring failed: The keyring is locked"},
  };
  for (const auto& c : cases) {
    // The state goes back to epoch 1, not revoked. With the tombstone of the row before, the load
    // would answer none and never meet the fault.
    plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":1,"revoked":false}})");
    cache_.unload();
    secrets_.fault = c.fault;
    auto loaded = store_.load_refresh_token();
    ASSERT_FALSE(loaded.ok()) << c.fault.message;
    EXPECT_EQ(loaded.error().operation, c.load_operation);
    EXPECT_EQ(loaded.error().message, c.fault.message);
    EXPECT_FALSE(loaded.error().io_path);
    // The item could not be removed, but the revoked state is on disk, and a load that sees it
    // answers none without the keyring.
    auto cleared = store_.clear_refresh_token();
    ASSERT_FALSE(cleared.ok());
    EXPECT_EQ(cleared.error().operation, "Clear cloud refresh token");
    EXPECT_EQ(cleared.error().message, c.clear_message);
    EXPECT_EQ(state(), R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":2,"revoked":true}})")
        << "the tombstone is written before the keyring is asked";
  }
}

// A write that fails at any of its steps leaves the old file as it was and
// no temporary file behind.
TEST_F(CredentialStoreTest, AFailedWriteLeavesTheStateAsItWas) {
  plant_state(R"({"staging":{"epoch":0,"revoked":false},"production":{"epoch":3,"revoked":false}})");
  const std::string before = state();
  // These are operation names as the store reports them, and the same text picks the step that
  // fails and the error expected from it.
  for (const char* step : {"Store cloud session state", "Sync cloud session state", "Publish cloud session state"}) {
    // The hook's return value is the error number for that step; 0 lets it go ahead. With one name
    // matched, the steps before it run for real.
    set_fs_step_hook([step](std::string_view at) { return at == step ? EIO : 0; });
    // Epoch 3 works for all three rounds because the file must stay unchanged. Had a failed write
    // left 4 behind, the next call would find 3 stale and succeed without writing.
    auto cleared = store_.clear_refresh_token_if_epoch(3);
    // The hook is set outside the fixture and would outlive the test, so it is taken off before
    // the first ASSERT, which returns from the function when it fails.
    set_fs_step_hook({});
    ASSERT_FALSE(cleared.ok()) << step;
    EXPECT_EQ(cleared.error().operation, step);
    EXPECT_EQ(state(), before) << step;
    for (const auto& entry : fs::directory_iterator(config()))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << step << " left " << entry.path();
  }
}

}  // namespace
}  // namespace velmar::cloud_session
