// The saved community session: its cookie header, its stored form read
// back, and the store's cache over scripted secret items (the real keyring
// is the platform suite's).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "skool/session.hpp"
#include "socials/scripted_items.hpp"

namespace velmar::skool {
namespace {

using socials::ScriptedItems;
using secret_items::SecretItemFault;

// Only the extras and the client id vary between tests; tok, u1 and Ada Lovelace stay fixed, so
// the expected headers and JSON below can be spelled out in full.
SkoolSession session_with(std::vector<std::pair<std::string, std::string>> extra, std::string client = "c1") {
  return SkoolSession{"tok", std::move(client), "u1", "Ada Lovelace", std::move(extra)};
}

// An extra that cannot be sent is dropped alone and its neighbours stay: with ok, bad and tail
// stored, the header goes straight from ok=1 to tail=2. Values and names follow different rules. A
// value may hold ; or = and may be empty, but not CR LF; a name may not be empty or hold ;, = or a
// space. Duplicate names are both kept, as z=1 and z=2 show.
TEST(SkoolCookieHeader, PartsInOrderCopiedAsGivenAndUnsendableExtrasLeftOut) {
  const struct {
    const char* name;
    SkoolSession session;
    std::string header;
  } cases[] = {
      {"no extras: exactly two parts", session_with({}), "auth_token=tok; client_id=c1"},
      {"an empty client id keeps its part", session_with({}, ""), "auth_token=tok; client_id="},
      {"extras after the client id, in stored order, ; and = copied",
       session_with({{"z", "1"}, {"a", "x=y;z"}, {"z", "2"}}), "auth_token=tok; client_id=c1; z=1; a=x=y;z; z=2"},
      {"a value with CR LF is never sent", session_with({{"ok", "1"}, {"bad", "v\r\nx-evil: 1"}, {"tail", "2"}}),
       "auth_token=tok; client_id=c1; ok=1; tail=2"},
      {"names that would end a pair or a name are left out",
       session_with({{"a;b", "1"}, {"a=b", "2"}, {"a b", "3"}, {"", "4"}, {"n", ""}}), "auth_token=tok; client_id=c1; n="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.session.cookie_header(), c.header);
  }
}

// The written form is compared as an exact string, so key order and the array-of-pairs shape of
// extra are part of the format, not just its content.
TEST(SkoolStoredForm, WrittenInFieldOrderAndReadBackTolerantlyButNotLoosely) {
  const auto full = session_with({{"n1", "v1"}, {"n2", "v2"}});
  EXPECT_EQ(session_text(full),
            R"({"auth_token":"tok","client_id":"c1","user_id":"u1","user_name":"Ada Lovelace","extra":[["n1","v1"],["n2","v2"]]})");
  EXPECT_EQ(session_from_text(session_text(full)), full);

  // Presence and type are judged apart. The auth_token and client_id keys must be there, though
  // the client id may be empty, while the user fields and extra may be missing. A key that is
  // present with the wrong type fails the whole text, as user_name null does, and a repeated key
  // is refused instead of letting the last one win.
  const struct {
    const char* name;
    std::string text;
    std::optional<SkoolSession> read;
  } cases[] = {
      {"keys in another order, unknown keys ignored",
       R"({"extra":[],"other":5,"user_name":"N","client_id":"c","auth_token":"t","user_id":"i"})",
       SkoolSession{"t", "c", "i", "N", {}}},
      {"missing user fields and extra read as empty", R"({"auth_token":"t","client_id":""})",
       SkoolSession{"t", "", "", "", {}}},
      {"not JSON", "auth_token=t", std::nullopt},
      {"no client id", R"({"auth_token":"t"})", std::nullopt},
      {"no token", R"({"client_id":"c"})", std::nullopt},
      {"a repeated key", R"({"auth_token":"t","client_id":"c","auth_token":"u"})", std::nullopt},
      {"a pair of three", R"({"auth_token":"t","client_id":"c","extra":[["a","b","c"]]})", std::nullopt},
      {"a pair holding a number", R"({"auth_token":"t","client_id":"c","extra":[["a",1]]})", std::nullopt},
      {"a user name that is not text", R"({"auth_token":"t","client_id":"c","user_name":null})", std::nullopt},
      {"an array", R"([])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(session_from_text(c.text), c.read);
  }
}

// Each test gets its own items and store, so the read counts start afresh. items_ must stay
// declared above store_: members are initialised in declaration order and store_ is built from it.
class SkoolSessionStore : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedItems> items_ = std::make_shared<ScriptedItems>();
  SessionStore store_{items_};
};

// Covers text that does not parse, a form without its client id, and an empty token. The storage
// read is called directly because load_session keeps its first absent answer, and the second and
// third texts would then go unread.
TEST_F(SkoolSessionStore, UnusableItemsReadAsNoSessionAndAreLeftInPlace) {
  for (const std::string& text : {std::string("not json"), std::string(R"({"auth_token":"t"})"),
                                  std::string(R"({"auth_token":"","client_id":"c"})")}) {
    SCOPED_TRACE(text);
    items_->items["skool-session"] = text;
    EXPECT_EQ(store_.load_session_from_storage(), std::nullopt);
    EXPECT_EQ(items_->items["skool-session"], text);
  }
  // A keyring that fails looks the same to the caller as an empty one: the result is an optional
  // and carries no reason.
  items_->find_fault = SecretItemFault{SecretItemFault::Kind::Failed, "locked"};
  EXPECT_EQ(store_.load_session_from_storage(), std::nullopt);
}

// All eight threads must get the session while the keyring is asked once, so a thread arriving
// during the first read has to end up with that read's result, not with an early "absent".
TEST_F(SkoolSessionStore, TheKeyringIsReadOnceHoweverManyFirstLoadsArrive) {
  items_->items["skool-session"] = session_text(session_with({}));
  std::vector<std::thread> loaders;
  // Atomic because the loaders count up at the same time.
  std::atomic<int> present{0};
  for (int i = 0; i < 8; ++i)
    loaders.emplace_back([&] {
      if (store_.load_session()) ++present;
    });
  // Joining first makes the two checks below see final values, and destroying a thread that is
  // still joinable would end the program.
  for (auto& t : loaders) t.join();
  EXPECT_EQ(present, 8);
  EXPECT_EQ(items_->finds, 1);
  // Known absent is cached too.
  auto other = std::make_shared<ScriptedItems>();
  SessionStore absent(other);
  EXPECT_EQ(absent.load_session(), std::nullopt);
  // Filed after the first answer, so a store that looked again would now find a session and raise
  // finds to 2.
  other->items["skool-session"] = session_text(session_with({}));
  EXPECT_EQ(absent.load_session(), std::nullopt);
  EXPECT_EQ(other->finds, 1);
}

TEST_F(SkoolSessionStore, StoreWritesOnlyTheItemAndTheCallerCaches) {
  const auto session = session_with({{"n", "v"}});
  ASSERT_TRUE(store_.store_session(session).ok());
  EXPECT_EQ(items_->items["skool-session"], session_text(session));
  // Nothing was read or cached yet: the first load reads what was stored.
  EXPECT_EQ(store_.load_session(), session);
  const auto next = session_with({}, "c2");
  // The item still holds client c1 and only the cache holds c2, so getting c2 back shows that the
  // cached session wins over the stored one.
  store_.cache_session(next);
  EXPECT_EQ(store_.load_session(), next);
  EXPECT_EQ(items_->finds, 1);

  // The fault kind picks the opening words: Unreachable speaks of opening the entry, Failed names
  // the operation. The keyring's own text follows the colon in both.
  const struct {
    SecretItemFault::Kind kind;
    std::string text;
  } faults[] = {
      {SecretItemFault::Kind::Unreachable, "Open Skool keyring entry failed: no keyring"},
      {SecretItemFault::Kind::Failed, "Store Skool session failed: no keyring"},
  };
  for (const auto& f : faults) {
    items_->store_fault = SecretItemFault{f.kind, "no keyring"};
    auto stored = store_.store_session(session);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error().text(), f.text);
  }
  // Text the stored form cannot carry is refused before the keyring.
  items_->store_fault.reset();
  // A lone 0xff byte is not valid UTF-8, so it cannot be written as JSON text.
  auto broken = store_.store_session(SkoolSession{"\xff", "c", "", "", {}});
  ASSERT_FALSE(broken.ok());
  // rfind with position 0 tests for a prefix; the rest of the message is left open and printed if
  // the check fails.
  EXPECT_EQ(broken.error().text().rfind("Unserialisable Skool session: ", 0), 0u) << broken.error().text();
}

// Each failed clear must leave both the item and the cached session, so the same store can go
// through both faults and then clear for real.
TEST_F(SkoolSessionStore, ClearingForgetsTheSessionOnlyWhenTheItemIsGone) {
  items_->items["skool-session"] = session_text(session_with({}));
  // Fills the cache first, so the loads after a failed clear are answered from memory and show
  // whether the session was forgotten.
  ASSERT_TRUE(store_.load_session());
  const struct {
    SecretItemFault::Kind kind;
    std::string text;
  } faults[] = {
      {SecretItemFault::Kind::Unreachable, "Open Skool keyring entry failed: gone"},
      {SecretItemFault::Kind::Failed, "Clear Skool session failed: gone"},
  };
  for (const auto& f : faults) {
    items_->remove_fault = SecretItemFault{f.kind, "gone"};
    auto cleared = store_.clear_session();
    ASSERT_FALSE(cleared.ok());
    EXPECT_EQ(cleared.error().text(), f.text);
    EXPECT_TRUE(store_.load_session()) << "a failed clear keeps the session";
    // count is used because operator[] on the map would create the missing entry it is meant to
    // check for.
    EXPECT_EQ(items_->items.count("skool-session"), 1u);
  }
  items_->remove_fault.reset();
  ASSERT_TRUE(store_.clear_session().ok());
  EXPECT_EQ(items_->items.count("skool-session"), 0u);
  EXPECT_EQ(store_.load_session(), std::nullopt);
  // Clearing with nothing stored succeeds too, and the keyring was read once.
  ASSERT_TRUE(store_.clear_session().ok());
  EXPECT_EQ(items_->finds, 1);
}

// An empty name does not mean there is no session: the first two rows share userName "" and differ
// only in present.
TEST(SkoolSessionStatus, PresentWithItsUserNameEvenWhenEmpty) {
  EXPECT_EQ(session_status(std::nullopt).dump(), R"({"present":false,"userName":""})");
  EXPECT_EQ(session_status(SkoolSession{"t", "c", "", "", {}}).dump(), R"({"present":true,"userName":""})");
  EXPECT_EQ(session_status(session_with({})).dump(), R"({"present":true,"userName":"Ada Lovelace"})");
}

}  // namespace
}  // namespace velmar::skool
