// The unlock session: setup, the PIN with its counter, waits and switch to
// owner authentication, change of PIN, recovery key, idle expiry.
#include <gtest/gtest.h>

#include "locked/locked_messages.hpp"
#include "locked/locked_world.hpp"

namespace velmar::locked {
namespace {

using namespace std::chrono_literals;
namespace msg = messages;
using Kind = UnlockResult::Kind;

class LockedCore : public test::LockedCoreWorld {
 protected:
  std::string set_up(const char* pin = "1234") {
    auto key = core->setup(pin);
    EXPECT_TRUE(key.ok());
    EXPECT_TRUE(core->lock_now().ok());
    return key.ok() ? *key : "";
  }
  UnlockResult unlock(const char* pin) {
    auto r = core->unlock_with_pin(pin);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return r.ok() ? *r : UnlockResult{};
  }
};

TEST_F(LockedCore, SetupReturnsTheRecoveryKeyAndUnlocks) {
  auto key = core->setup("123456");
  ASSERT_TRUE(key.ok());
  EXPECT_TRUE(key->starts_with("AGE-SECRET-KEY-1"));
  EXPECT_TRUE(parse_identity(" \n" + *key + "\n").ok());
  auto status = core->status();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(to_json(*status), Json::parse(R"({"state":"ready","unlocked":true,"pinLength":6,
      "lockoutRemainingMs":0,"requiresOwnerAuth":false,"failures":0,"ownerAuthFresh":false})"));

  auto again = core->setup("123456");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, NativeError::Code::AlreadyExists);
}

TEST_F(LockedCore, PinRuleIsCheckedBeforeTheKeyringIsTouched) {
  for (const char* pin : {"123", "123456789", "12a4", "12 4", "١٢٣٤"}) {
    auto r = core->setup(pin);
    ASSERT_FALSE(r.ok()) << pin;
    EXPECT_EQ(r.error().message, msg::kPinRule);
  }
  EXPECT_EQ(to_json(*core->status())["state"], "notSetUp");
  auto unlock = core->unlock_with_pin("1234");
  ASSERT_FALSE(unlock.ok());
  EXPECT_EQ(unlock.error().message, msg::kNotSetUp);
}

TEST_F(LockedCore, WrongPinsCountUpToWaitsAndThenTheOwnerCheck) {
  set_up();
  struct Step {
    Kind kind;
    std::uint64_t value;
  };
  const Step steps[] = {{Kind::Wrong, 4},      {Kind::Wrong, 3},      {Kind::Wrong, 2},
                        {Kind::Wrong, 1},      {Kind::Wait, 30000},   {Kind::Wait, 60000},
                        {Kind::Wait, 120000},  {Kind::Wait, 240000},  {Kind::Wait, 480000},
                        {Kind::RequiresOwnerAuth, 0}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    UnlockResult r = unlock("9999");
    EXPECT_EQ(r.kind, steps[i].kind) << "wrong PIN " << i + 1;
    if (r.kind == Kind::Wrong) {
      EXPECT_EQ(r.attempts_left_before_wait, steps[i].value);
    }
    if (r.kind == Kind::Wait) {
      EXPECT_EQ(r.remaining_ms, steps[i].value);
      // During a wait nothing is tried or counted, not even the right PIN.
      wall += 1000;
      UnlockResult during = unlock("1234");
      EXPECT_EQ(during.kind, Kind::Wait);
      EXPECT_EQ(during.remaining_ms, steps[i].value - 1000);
      EXPECT_EQ(pin_record().failures, i + 1);
      wall += steps[i].value;
    }
  }
  EXPECT_EQ(unlock("1234").kind, Kind::RequiresOwnerAuth);
  EXPECT_TRUE(pin_record().requires_owner_auth);

  // The owner check clears every stage, unlocks and is fresh for 120 s.
  ASSERT_TRUE(core->owner_auth_succeeded().ok());
  const PinRecord cleared = pin_record();
  EXPECT_EQ(cleared.failures, 0u);
  EXPECT_EQ(cleared.lockout_until_ms, 0u);
  EXPECT_FALSE(cleared.requires_owner_auth);
  EXPECT_TRUE(core->unlocked());
  clock->advance(119s);
  EXPECT_TRUE(core->recovery_key().ok());
  clock->advance(1s);
  auto late = core->recovery_key();
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message, msg::kConfirmFirst);
  EXPECT_EQ(unlock("1234").kind, Kind::Unlocked);
}

TEST_F(LockedCore, RightPinClearsTheCountOnlyWhenThereIsOne) {
  set_up();
  for (int i = 0; i < 3; ++i) unlock("0000");
  EXPECT_EQ(unlock("1234").kind, Kind::Unlocked);
  EXPECT_EQ(pin_record().failures, 0u);
  // A clean record is not written again.
  const std::string before = encode_pin_record(pin_record());
  ASSERT_TRUE(core->lock_now().ok());
  EXPECT_EQ(unlock("1234").kind, Kind::Unlocked);
  EXPECT_EQ(encode_pin_record(pin_record()), before);
}

TEST_F(LockedCore, ChangeOfPinNeedsTheCurrentPinAndCountsAWrongOne) {
  set_up();
  auto wrong = core->change_pin("0000", "5678");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().message, msg::kCurrentPinOrConfirm);
  // A wrong current PIN is a guess like any other.
  EXPECT_EQ(pin_record().failures, 1u);
  EXPECT_FALSE(core->change_pin(std::nullopt, "5678").ok());
  ASSERT_TRUE(core->change_pin("1234", "5678").ok());
  EXPECT_EQ(unlock("1234").kind, Kind::Wrong);
  EXPECT_EQ(unlock("5678").kind, Kind::Unlocked);

  // Four more wrong guesses start a wait; during it even the right current
  // PIN cannot change the PIN.
  for (int i = 0; i < 5; ++i) (void)core->change_pin("0000", "1111");
  EXPECT_GT(pin_record().lockout_until_ms, wall);
  EXPECT_FALSE(core->change_pin("5678", "1111").ok());

  // With a fresh owner check no current PIN is needed.
  ASSERT_TRUE(core->owner_auth_succeeded().ok());
  ASSERT_TRUE(core->change_pin(std::nullopt, "1111").ok());
  ASSERT_TRUE(core->lock_now().ok());
  EXPECT_EQ(unlock("1111").kind, Kind::Unlocked);
}

TEST_F(LockedCore, ImportTakesTheInstalledKeyAndRefusesAnother) {
  const std::string key = set_up();
  auto other = core->import_recovery_key(age::X25519Identity::generate().text().view(), "4321");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().message, msg::kOtherKeyInstalled);
  EXPECT_FALSE(core->unlocked());

  for (int i = 0; i < 6; ++i) unlock("0000");
  ASSERT_TRUE(core->import_recovery_key("  " + key + "\n", "4321").ok());
  EXPECT_TRUE(core->unlocked());
  EXPECT_EQ(pin_record().failures, 0u);
  ASSERT_TRUE(core->lock_now().ok());
  EXPECT_EQ(unlock("4321").kind, Kind::Unlocked);

  auto bad = core->import_recovery_key("AGE-SECRET-KEY-1NOPE", "4321");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, msg::kBadRecoveryKey);
}

// Another key replaces this computer's only when the user confirmed it and
// has unlocked locked files here; an unconfirmed or locked attempt changes
// nothing, and the key that is already installed is simply taken.
TEST_F(LockedCore, ImportReplacesAnotherKeyOnlyWhenConfirmedWhileUnlocked) {
  const std::string key = set_up();
  const std::string other(age::X25519Identity::generate().text().view());
  const auto stored_key = [&] { return std::string(store->load(LockedSecret::Identity)->value().view()); };

  struct Attempt {
    const char* name;
    bool replace;
    bool unlocked;
    std::string message;
  };
  const Attempt refused[] = {{"not confirmed, locked", false, false, msg::kOtherKeyInstalled},
                             {"not confirmed, unlocked", false, true, msg::kOtherKeyInstalled},
                             {"confirmed, locked", true, false, msg::kUnlockBeforeReplacing}};
  for (const Attempt& a : refused) {
    SCOPED_TRACE(a.name);
    if (a.unlocked) {
      ASSERT_EQ(unlock("1234").kind, Kind::Unlocked);
    }
    auto r = core->import_recovery_key(other, "4321", a.replace);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, a.message);
    EXPECT_EQ(stored_key(), key);
    EXPECT_EQ(pin_record().length, 4u);
    EXPECT_EQ(core->unlocked(), a.unlocked);
    ASSERT_TRUE(core->lock_now().ok());
  }

  // Confirmed while unlocked: the new key and PIN are this computer's now.
  ASSERT_EQ(unlock("1234").kind, Kind::Unlocked);
  ASSERT_TRUE(core->import_recovery_key(other, "43210", true).ok());
  EXPECT_EQ(stored_key(), other);
  EXPECT_TRUE(core->unlocked());
  EXPECT_EQ(core->identity_for_encrypt()->text().view(), other);
  ASSERT_TRUE(core->lock_now().ok());
  EXPECT_EQ(unlock("1234").kind, Kind::Wrong);
  EXPECT_EQ(unlock("43210").kind, Kind::Unlocked);

  // An idle session found past its limit is locked, not taken as proof.
  ASSERT_TRUE(core->set_auto_lock(1).ok());
  clock->advance(60s);
  auto idle = core->import_recovery_key(key, "1234", true);
  ASSERT_FALSE(idle.ok());
  EXPECT_EQ(idle.error().message, msg::kUnlockBeforeReplacing);
  EXPECT_EQ(stored_key(), other);

  // The installed key needs no confirmation, locked or not.
  ASSERT_TRUE(core->import_recovery_key(other, "5555").ok());
  EXPECT_EQ(stored_key(), other);
}

// A keyring whose look for the key wrongly finds none, as a locked keyring
// with its prompt dismissed once answered; storing reaches the real items.
class KeyLookupMisses final : public LockedSecretStore {
 public:
  explicit KeyLookupMisses(std::shared_ptr<LockedSecretStore> items) : items_(std::move(items)) {}
  Result<std::optional<age::WipedBytes>, NativeError> load(LockedSecret secret) override {
    if (secret == LockedSecret::Identity) return std::optional<age::WipedBytes>();
    return items_->load(secret);
  }
  Result<Ok, NativeError> store(LockedSecret secret, std::string_view text, StoreMode mode) override {
    return items_->store(secret, text, mode);
  }
  Result<Ok, NativeError> remove(LockedSecret secret) override { return items_->remove(secret); }

 private:
  std::shared_ptr<LockedSecretStore> items_;
};

// Setting up or importing after such a look never puts a new key over the
// one every locked file needs.
TEST_F(LockedCore, AKeyMissedByTheLookupIsNeverReplaced) {
  const std::string key = set_up();
  LockedFilesCore misled(std::make_shared<KeyLookupMisses>(store));
  const std::string other(age::X25519Identity::generate().text().view());
  const auto refused = [](const auto& r, const char* what) {
    ASSERT_FALSE(r.ok()) << what << " stored a new key over the installed one";
    EXPECT_EQ(r.error().code, NativeError::Code::AlreadyExists) << what << ": " << r.error().text();
  };
  refused(misled.setup("5678"), "setup");
  refused(misled.import_recovery_key(other, "5678"), "import");
  EXPECT_EQ(store->load(LockedSecret::Identity)->value().view(), key);
  EXPECT_EQ(pin_record().length, 4u);
}

TEST_F(LockedCore, ImportOnAFreshComputerSetsUp) {
  const std::string key(age::X25519Identity::generate().text().view());
  ASSERT_TRUE(core->import_recovery_key(key, "2468").ok());
  EXPECT_EQ(to_json(*core->status())["state"], "ready");
  auto shown = core->recovery_key();
  EXPECT_FALSE(shown.ok());  // not without the owner check
}

TEST_F(LockedCore, IdleSessionLocksWhenConsultedAndTellsThePageOnce) {
  set_up();
  ASSERT_EQ(unlock("1234").kind, Kind::Unlocked);
  forget_events();
  clock->advance(299s);
  EXPECT_TRUE(*core->touch());
  clock->advance(299s);
  EXPECT_TRUE(core->identity_for_decrypt().ok());  // a decryption is activity too
  EXPECT_TRUE(sent().empty());
  clock->advance(300s);
  auto late = core->identity_for_decrypt();
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().code, NativeError::Code::Locked);
  EXPECT_EQ(late.error().message, msg::kLocked);
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].name, "locked-files-state");
  EXPECT_EQ(sent()[0].payload, Json(false));
  // Already locked: the same answer, no second event.
  EXPECT_FALSE(core->identity_for_decrypt().ok());
  EXPECT_EQ(sent().size(), 1u);
}

TEST_F(LockedCore, AutoLockSettingClampsAndCanBeOff) {
  set_up();
  ASSERT_EQ(unlock("1234").kind, Kind::Unlocked);
  ASSERT_TRUE(core->set_auto_lock(0).ok());
  clock->advance(48h);
  EXPECT_TRUE(*core->touch());
  ASSERT_TRUE(core->set_auto_lock(5000).ok());
  clock->advance(86399s);
  EXPECT_TRUE(*core->touch());
  clock->advance(86400s);
  EXPECT_FALSE(*core->touch());
  // A shorter limit set after idling takes effect at the next look.
  ASSERT_EQ(unlock("1234").kind, Kind::Unlocked);
  clock->advance(120s);
  ASSERT_TRUE(core->set_auto_lock(1).ok());
  EXPECT_TRUE(core->unlocked());
  EXPECT_FALSE(*core->touch());
}

TEST_F(LockedCore, StatusReportsTheRecordWithoutAnIdentityAndTheWaitLeft) {
  set_up();
  for (int i = 0; i < 5; ++i) unlock("0000");
  wall += 10'000;
  ASSERT_TRUE(store->remove(LockedSecret::Identity).ok());
  const Json status = to_json(*core->status());
  EXPECT_EQ(status["state"], "notSetUp");
  EXPECT_EQ(status["pinLength"], 4);
  EXPECT_EQ(status["failures"], 5);
  EXPECT_EQ(status["lockoutRemainingMs"], 20000);
}

TEST_F(LockedCore, LockingNeedsOnlyTheKeyringAndLeavesTheSessionAlone) {
  set_up();
  auto identity = core->identity_for_encrypt();
  ASSERT_TRUE(identity.ok());
  EXPECT_FALSE(core->unlocked());
  auto fresh = std::make_shared<LockedFilesCore>(std::make_shared<test::MemorySecretStore>());
  auto none = fresh->identity_for_encrypt();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message, msg::kNotSetUp);
}

TEST_F(LockedCore, WithoutAKeyringEverythingAnswersUnsupported) {
  auto core2 = std::make_shared<LockedFilesCore>(std::make_shared<test::MemorySecretStore>(false));
  for (auto r : {core2->setup("1234").ok(), core2->status().ok(), core2->unlock_with_pin("1234").ok()})
    EXPECT_FALSE(r);
  EXPECT_EQ(core2->status().error().code, NativeError::Code::Unsupported);
}

}  // namespace
}  // namespace velmar::locked
