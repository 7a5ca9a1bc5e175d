// Device identities, key scopes and their fingerprints, and the custody
// rules of load and prepare over a key store held in memory; the lock file
// the keyring store takes, against a real second process holding it.
#include "trust/device_keys.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "support/child_exit.hpp"
#include "support/temp_dir.hpp"
#include "trust/chat_error.hpp"
#include "trust/lock_file.hpp"
#include "trust/now_ms.hpp"
#include "trust/python_peer.hpp"

// POSIX leaves the declaration of this variable to the program. hold_lock passes it on so the
// spawned process gets this process's environment, PATH included.
extern char** environ;

namespace velmar::trust {
namespace {

namespace fs = std::filesystem;
using test::array_from_hex;
using test::to_hex;

// The seventh byte of an id carries its version in the high four bits: 0x41 here, so version 4.
// The ids below that stand for valid ones share this form, since scopes and identities refuse any
// other.
const Uuid kCompany = array_from_hex<16>("1b4e28ba2fa1411d8c5a1b2c3d4e5f60");
const Uuid kOtherCompany = array_from_hex<16>("2c5f39cb30b24f2e9d6b2c3d4e5f6071");
const Uuid kUser = array_from_hex<16>("3d604adc41c34a3fae7c3d4e5f607182");
const Uuid kOtherUser = array_from_hex<16>("4e715bed52d44b40bf8d4e5f60718293");
const Uuid kDevice = array_from_hex<16>("5f826cfe63e54c51a09e5f6071829304");
// Well formed except that its seventh byte is 0x11, so its version is 1. Used wherever an id has
// to be refused for its version alone.
const Uuid kVersion1 = array_from_hex<16>("6fa1d2e0c54311eebe560242ac120002");

// Takes the result without checking it, so it is only for ids known to be version 4. Refusals are
// tested through KeyScope::make itself.
KeyScope scope_of(const Uuid& company = kCompany, const Uuid& user = kUser,
                  Environment environment = Environment::production) {
  return *KeyScope::make(environment, company, user);
}

// The seed is decoded into a local because from_native_seed wipes the buffer it is given; the hex
// constant can then be used again for another identity.
DeviceIdentity identity_of(const Uuid& user, const Uuid& device, const char* seed_hex) {
  Seed seed = array_from_hex<32>(seed_hex);
  return DeviceIdentity::from_native_seed(user, device, seed).value();
}

constexpr const char* kRfcSeed = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";

// A key store in memory that counts its calls and can answer an insert as a
// duplicate after planting another writer's record first.
class MemoryStore final : public KeyStore {
 public:
  // An absent record is a successful empty optional, not an error. A found one is handed out as a
  // copy, so the caller's record and the map do not share bytes.
  Result<std::optional<DeviceKeyRecord>, KeyError> read(const KeyScope& scope) override {
    std::lock_guard hold(lock_);
    ++reads;
    const auto found = items.find(device_key_account(scope));
    if (found == items.end()) return std::optional<DeviceKeyRecord>();
    DeviceKeyRecord copy;
    copy.bytes() = found->second;
    return std::optional(std::move(copy));
  }
  // True means this record was stored, false that the account already had one, which stays as it
  // was. The call is counted before anything can fail, so `inserts` counts attempts.
  Result<bool, KeyError> insert(const KeyScope& scope, const DeviceKeyRecord& record) override {
    std::lock_guard hold(lock_);
    ++inserts;
    // Comes before the race step, so a failing insert leaves the map untouched.
    if (insert_error) return fail(*insert_error);
    // Plants the rival after the caller's read found nothing and before its own record goes in.
    // try_emplace then meets a taken key and answers false, as a store shared by two writers
    // would.
    if (race) items[device_key_account(scope)] = race->bytes();
    return items.try_emplace(device_key_account(scope), record.bytes()).second;
  }

  // Keyed by the account text of a scope. Tests plant and inspect records here directly, without
  // the lock and without changing the counters.
  std::map<std::string, std::array<std::uint8_t, kDeviceKeyRecordBytes>> items;
  std::optional<DeviceKeyRecord> race;
  std::optional<KeyError> insert_error;
  int reads = 0;
  int inserts = 0;

 private:
  std::mutex lock_;
};

TEST(DeviceIdentity, DerivesTheRfc8032KeyAndRefusesIdsThatAreNotVersion4) {
  Seed seed = array_from_hex<32>(kRfcSeed);
  auto identity = DeviceIdentity::from_native_seed(kUser, kDevice, seed);
  ASSERT_TRUE(identity.ok());
  EXPECT_EQ(to_hex(identity->public_key().data(), 32), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  EXPECT_EQ(seed, Seed{}) << "the caller's seed buffer is wiped";
  // Each pair has one bad id and one good one, so the user check and the device check are both
  // shown to refuse by themselves.
  for (const auto& [user, device] : {std::pair{kVersion1, kDevice}, std::pair{kUser, kVersion1}}) {
    // Decoded anew in each round, because the call wipes the buffer even when it refuses.
    Seed again = array_from_hex<32>(kRfcSeed);
    auto refused = DeviceIdentity::from_native_seed(user, device, again);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), ChatError{ChatErrorKind::InvalidKey});
    EXPECT_EQ(again, Seed{}) << "wiped on the refusal too";
  }
}

TEST(DeviceIdentity, EphemeralMakesAFreshVersion4Device) {
  auto a = DeviceIdentity::ephemeral(kUser);
  auto b = DeviceIdentity::ephemeral(kUser);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(is_uuid_v4(a->device()));
  EXPECT_EQ(a->user(), kUser);
  EXPECT_NE(a->device(), b->device());
  EXPECT_NE(a->public_key(), b->public_key());
  EXPECT_EQ(DeviceIdentity::ephemeral(kVersion1).error(), ChatError{ChatErrorKind::InvalidKey});
}

TEST(KeyScope, RefusesIdsThatAreNotVersion4) {
  EXPECT_EQ(KeyScope::make(Environment::production, kVersion1, kUser).error(), KeyError{KeyErrorKind::Invalid});
  EXPECT_EQ(KeyScope::make(Environment::production, kCompany, kVersion1).error(), KeyError{KeyErrorKind::Invalid});
}

// The expected digest is built here by hand, so a change of field order, label or header in the
// code under test shows up as a different hash.
TEST(KeyScope, FingerprintHashesTheScopeAndTheIdentity) {
  const auto identity = identity_of(kUser, kDevice, kRfcSeed);
  const auto mine = scope_of().fingerprint(identity);
  ASSERT_TRUE(mine.ok());
  // The 130 hashed bytes spelled out independently of the code under test.
  std::vector<std::uint8_t> bytes;
  const std::string label = "velmar community chat device fingerprint v1";
  bytes.insert(bytes.end(), label.begin(), label.end());
  // The zero byte ends the label. The sum is 43 label bytes, 1 zero, 6 header bytes, three ids of
  // 16 and a key of 32: 130.
  bytes.push_back(0);
  for (std::uint8_t b : std::initializer_list<std::uint8_t>{'V', 'L', 'D', 'K', 1, 1}) bytes.push_back(b);
  for (const Uuid* id : {&kCompany, &kUser, &kDevice}) bytes.insert(bytes.end(), id->begin(), id->end());
  bytes.insert(bytes.end(), identity.public_key().begin(), identity.public_key().end());
  ASSERT_EQ(bytes.size(), 130u);
  EXPECT_EQ(*mine, sha256(bytes));

  // The identity belongs to kUser while the scope names another user, so no fingerprint is given
  // at all.
  EXPECT_EQ(scope_of(kCompany, kOtherUser).fingerprint(identity).error(), KeyError{KeyErrorKind::Invalid});
  const Uuid other_device = array_from_hex<16>("708d7e0f74f64d62b1af607182930415");
  // The same seed gives the same public key, so only the device id can account for the different
  // digest.
  EXPECT_NE(*scope_of().fingerprint(identity_of(kUser, other_device, kRfcSeed)), *mine);
  EXPECT_NE(*scope_of(kOtherCompany).fingerprint(identity), *mine);
}

TEST(DeviceKeys, PrepareStoresOnceAndThenReturnsTheStoredIdentity) {
  auto store = std::make_shared<MemoryStore>();
  DeviceKeys keys(store);
  // Loading from an empty store succeeds with no identity and creates nothing; the first insert
  // comes from prepare.
  EXPECT_FALSE(keys.load(scope_of())->has_value());
  auto first = keys.prepare(scope_of());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(store->inserts, 1);
  auto again = keys.prepare(scope_of());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(store->inserts, 1) << "a valid stored identity makes no new one";
  EXPECT_EQ(again->device(), first->device());
  EXPECT_EQ(again->public_key(), first->public_key());
  const auto& stored = store->items.at("chat-device-v1-production-1b4e28ba-2fa1-411d-8c5a-1b2c3d4e5f60-"
                                       "3d604adc-41c3-4a3f-ae7c-3d4e5f607182");
  EXPECT_EQ(to_hex(stored.data(), 4), "564c444b");
}

TEST(DeviceKeys, PrepareReturnsTheIdentityOfTheWriterThatStoredFirst) {
  auto store = std::make_shared<MemoryStore>();
  const auto winner = identity_of(kUser, kDevice, kRfcSeed);
  // The rival record is made for the same scope, so it passes the checks on a stored record. The
  // store plants it during the insert, and prepare has to return that identity instead of the one
  // it had just made.
  store->race = device_key_record(scope_of(), winner);
  auto prepared = DeviceKeys(store).prepare(scope_of());
  ASSERT_TRUE(prepared.ok());
  EXPECT_EQ(prepared->device(), kDevice);
  EXPECT_EQ(prepared->public_key(), winner.public_key());
}

// An identity that could not be stored must not be handed out, or the next start would come up as
// a different device.
TEST(DeviceKeys, PrepareStopsAtAFailedInsertAndStoresNothing) {
  auto store = std::make_shared<MemoryStore>();
  store->insert_error = KeyError{KeyErrorKind::Access};
  EXPECT_EQ(DeviceKeys(store).prepare(scope_of()).error(), KeyError{KeyErrorKind::Access});
  EXPECT_TRUE(store->items.empty());
}

// Each damaged record is refused by load and by prepare, and prepare leaves it in place.
TEST(DeviceKeys, RefusesEveryDamagedRecordAndNeverReplacesIt) {
  const auto identity = identity_of(kUser, kDevice, kRfcSeed);
  const auto good = device_key_record(scope_of(), identity).bytes();
  // Makes the checksum right again after an edit, so the refusal has to come from the check on the
  // edited field. The sum covers the first 118 bytes and fills the last 32, 118 to 149. The array
  // is taken by value, which leaves `good` as it was.
  const auto rechecksum = [](std::array<std::uint8_t, kDeviceKeyRecordBytes> bytes) {
    const auto sum = sha256(std::span<const std::uint8_t>(bytes.data(), 118));
    std::copy(sum.begin(), sum.end(), bytes.begin() + 118);
    return bytes;
  };
  struct Case {
    const char* what;
    std::array<std::uint8_t, kDeviceKeyRecordBytes> bytes;
  };
  std::vector<Case> cases;
  auto flipped_seed = good;
  // Byte 100 lies in the seed, bytes 86 to 117. The checksum is left stale on purpose.
  flipped_seed[100] ^= 1;
  cases.push_back({"a flipped seed byte", flipped_seed});
  auto flipped_sum = good;
  flipped_sum[149] ^= 1;
  cases.push_back({"a flipped checksum byte", flipped_sum});
  auto other_key = good;
  // Byte 60 lies in the public key, bytes 54 to 85. With the checksum corrected, only deriving the
  // key from the seed again can reveal the mismatch.
  other_key[60] ^= 1;
  cases.push_back({"a public key not of its seed, checksum right", rechecksum(other_key)});
  auto wrong_tag = good;
  wrong_tag[0] = 'X';
  cases.push_back({"another tag", rechecksum(wrong_tag)});
  auto version = good;
  version[4] = 2;
  cases.push_back({"version 2", rechecksum(version)});
  // This record and the next are intact and would load under their own scope. They are refused
  // because the ids inside do not match the scope they are filed under.
  cases.push_back({"another company's record", device_key_record(scope_of(kOtherCompany), identity).bytes()});
  cases.push_back({"another user's record",
                   device_key_record(scope_of(kCompany, kOtherUser), identity_of(kOtherUser, kDevice, kRfcSeed)).bytes()});
  auto v1_device = good;
  // The device id starts at 38, after 6 header bytes and two ids of 16.
  std::copy(kVersion1.begin(), kVersion1.end(), v1_device.begin() + 38);
  cases.push_back({"a device id that is not version 4", rechecksum(v1_device)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = std::make_shared<MemoryStore>();
    // Written straight into the map, so `inserts` stays 0 unless prepare tries to store something.
    store->items[device_key_account(scope_of())] = c.bytes;
    DeviceKeys keys(store);
    EXPECT_EQ(keys.load(scope_of()).error(), KeyError{KeyErrorKind::Invalid});
    EXPECT_EQ(keys.prepare(scope_of()).error(), KeyError{KeyErrorKind::Invalid});
    EXPECT_EQ(store->inserts, 0);
    EXPECT_EQ(store->items.at(device_key_account(scope_of())), c.bytes);
  }
}

TEST(TrustErrors, DisplayTheirFixedSentences) {
  const std::pair<ChatErrorKind, const char*> chat[] = {
      {ChatErrorKind::InvalidSetup, "The peer setup could not be verified."},
      {ChatErrorKind::InvalidKey, "The peer key is invalid."},
      {ChatErrorKind::Unverified, "This device has not been verified."},
      {ChatErrorKind::VerificationChanged, "The device verification changed. Reconnect after verifying it."},
      {ChatErrorKind::NotMember, "Chat is available only to members of this Velmar account."},
      {ChatErrorKind::MembershipChanged, "The Velmar account membership changed. Reconnect after checking access."},
      {ChatErrorKind::Expired, "The peer session expired."},
      {ChatErrorKind::AlreadyUsed, "This peer setup was already used."},
      {ChatErrorKind::Busy, "The peer is busy. Try again shortly."},
      {ChatErrorKind::EncryptionFailed, "The encrypted connection failed."},
      {ChatErrorKind::Closed, "The peer connection is closed."},
      {ChatErrorKind::InvalidMessage, "The peer sent an invalid message."},
      {ChatErrorKind::LimitReached, "The local chat session limit was reached."},
  };
  for (const auto& [kind, text] : chat) EXPECT_EQ(ChatError{kind}.message(), text);
  EXPECT_EQ(KeyError{KeyErrorKind::Access}.message(), "Chat could not access its secure device key.");
  EXPECT_EQ(KeyError{KeyErrorKind::Invalid}.message(), "The stored chat device key could not be verified.");
  EXPECT_EQ(KeyError{KeyErrorKind::Unsupported}.message(), "Secure chat device keys currently require a keyring.");
}

TEST(NowMs, CountsWholeMillisecondsAndAnswersZeroBefore1970) {
  using std::chrono::system_clock;
  EXPECT_EQ(peer::unix_ms(system_clock::time_point{}), 0u);
  // The result is unsigned, so a negative count would wrap to a huge time if it were not held at
  // zero.
  EXPECT_EQ(peer::unix_ms(system_clock::time_point{} - std::chrono::seconds(1)), 0u);
  // 1999 microseconds are cut down to 1 ms, not rounded to 2.
  EXPECT_EQ(peer::unix_ms(system_clock::time_point{} + std::chrono::microseconds(1999)), 1u);
  EXPECT_EQ(peer::unix_ms(system_clock::time_point{} + std::chrono::seconds(1700000000)), 1700000000000u);
  const auto before = peer::unix_ms(system_clock::now());
  const auto now = peer::now_ms();
  EXPECT_GE(now, before);
}

// `flock` from util-linux, holding the lock until it is killed (no fork, so
// the kill ends the holder itself).
pid_t hold_lock(const fs::path& file) {
  // The 600 seconds limit how long a holder can outlive a test that stops before killing it.
  std::vector<std::string> argv = {"flock", "--no-fork", "-x", file.string(), "sleep", "600"};
  std::vector<char*> args;
  // These pointers lead into the strings of `argv`, which must stay unchanged until the spawn has
  // returned.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns an error number, not -1, so success is tested against zero. The -1
  // returned here fails the caller's check for a positive pid.
  if (posix_spawnp(&pid, "flock", nullptr, nullptr, args.data(), environ) != 0) return -1;
  return pid;
}

// The name has a fixed length whatever the account: 32 digest bytes make 43 characters. The
// URL-safe alphabet has no slash, so the digest cannot split the path. The digest of "abc" starts
// ba 78 16, which encodes to "ungW".
TEST(LockFile, IsNamedByTheAccountsDigest) {
  // printf %s account | sha256sum, in URL-safe Base64 without padding.
  EXPECT_EQ(lock_file_name("chat-device-v1-", "abc"), "chat-device-v1-ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0.lock");
}

TEST(LockFile, RefusesADirectoryOrFileOthersCouldReach) {
  test::TempDir dir;
  const auto open_dir = dir / "open";
  fs::create_directory(open_dir);
  fs::permissions(open_dir, fs::perms::owner_all | fs::perms::group_write);
  EXPECT_EQ(lock_scope_file(open_dir, "a.lock").error(), LockFailure::Closed);
  const auto real = dir / "real";
  fs::create_directory(real);
  fs::permissions(real, fs::perms::owner_all);
  fs::create_directory_symlink(real, dir / "link");
  // The directory behind the link is private and would do by itself; the link is what gets
  // refused.
  EXPECT_EQ(lock_scope_file(dir / "link", "a.lock").error(), LockFailure::Closed);
  ::close(::open((real / "wide.lock").c_str(), O_CREAT | O_WRONLY, 0600));
  ::chmod((real / "wide.lock").c_str(), 0644);
  EXPECT_EQ(lock_scope_file(real, "wide.lock").error(), LockFailure::Closed);
  ::close(::open((real / "twice.lock").c_str(), O_CREAT | O_WRONLY, 0600));
  // A second name raises the link count to 2, although owner and mode are still right.
  fs::create_hard_link(real / "twice.lock", real / "again.lock");
  EXPECT_EQ(lock_scope_file(real, "twice.lock").error(), LockFailure::Closed);
  // The target does not exist, so following the link while creating the file would put it under
  // another name.
  fs::create_symlink(real / "elsewhere", real / "sym.lock");
  EXPECT_EQ(lock_scope_file(real, "sym.lock").error(), LockFailure::Closed);
  // In the same directory a missing file is created and locked, which shows that the refusals
  // above came from the files and not from `real`.
  auto fresh = lock_scope_file(real, "fresh.lock");
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(fs::status(real / "fresh.lock").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(LockFile, AnotherHolderMakesItBusyAndItsDeathFreesIt) {
  test::TempDir dir;
  const auto real = dir / "locks";
  fs::create_directory(real);
  fs::permissions(real, fs::perms::owner_all);
  ::close(::open((real / "held.lock").c_str(), O_CREAT | O_WRONLY, 0600));
  // The file already exists with mode 0600, so `flock` does not create it with a wider mode that
  // lock_scope_file would refuse.
  const pid_t holder = hold_lock(real / "held.lock");
  ASSERT_GT(holder, 0);
  // Bounded wait until the holder has the lock.
  bool held = false;
  for (int i = 0; i < 1000 && !held; ++i) {
    // An flock lock belongs to the open file, so each probe opens its own. If the probe gets the
    // lock, the close gives it back and the holder, which waits for it, can take it.
    int fd = ::open((real / "held.lock").c_str(), O_RDONLY);
    held = (::flock)(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(held) << "flock never took the lock";
  auto clock = std::make_shared<ManualClock>();
  std::optional<Result<ScopeLock, LockFailure>> answer;
  // The call blocks until the manual clock moves, so it needs its own thread. `answer` is read
  // only after the join.
  std::thread waiter([&] { answer.emplace(lock_scope_file(real, "held.lock", LockWait{clock})); });
  ASSERT_TRUE(clock->wait_parked(1));
  // At 245 ms the call must still be waiting. Another 10 ms make 255, past the 250 ms limit, and
  // it gives up with Busy.
  clock->advance(std::chrono::milliseconds(245));
  ASSERT_TRUE(clock->wait_parked(2)) << "gave up before 250 ms";
  clock->advance(std::chrono::milliseconds(10));
  waiter.join();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->error(), LockFailure::Busy);
  ::kill(holder, SIGKILL);
  // The kill only sends the signal. The lock is free once the process has ended and its
  // descriptors are closed, so the exit is awaited before trying again. The file itself stays; its
  // presence does not mean it is locked.
  ASSERT_TRUE(test::wait_for_child(holder, std::chrono::seconds(30)).has_value());
  EXPECT_TRUE(lock_scope_file(real, "held.lock").ok());
}

}  // namespace
}  // namespace velmar::trust
