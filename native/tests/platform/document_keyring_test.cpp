// Document keys and trust ledgers in a real gnome-keyring on a private bus,
// driven from child processes: keys created once, short items planted by
// secret-tool refused and kept, the ledger's first and later writes and
// their refusals, a process killed between the marker and the record, a
// lock held by another process, and two processes racing their
// compare-and-exchanges, directly and through reviewed ledger approvals.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "document_crypto/document_key_custody.hpp"
#include "document_crypto/document_trust.hpp"
#include "document_crypto/keyring_step.hpp"
#include "document_crypto/ledger_storage.hpp"
#include "keyring_session.hpp"
#include "platform/desktop_secret_items.hpp"
#include "support/child_exit.hpp"
#include "support/file_bytes.hpp"
#include "support/unique_fd.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace document_crypto;
using keyring_test::in_keyring_child;

// Tests document keys and trust ledgers with two fixtures that live in different processes. A
// DocumentKeyringSession case starts a private keyring and runs this same binary again for one
// DocumentKeyringChild test, which does the work through the key and ledger stores. The parent
// then judges by the child's exit status and by what secret-tool finds in the keyring. What one
// child leaves there is the next one's starting point, so the order of the children matters.
// Parent and children also share a folder, which holds the lock files and the `won` and `expected`
// notes of the races.
constexpr Uuid kCompany = {0x1c, 0x7a, 0x3d, 0x2f, 0x4e, 0x5b, 0x4c, 0x6d, 0x9e, 0x7f, 0x80, 0x91, 0xa2, 0xb3, 0xc4, 0xd5};
// These ids follow the layout of a random UUID: the high half of byte 6 is 4 and the top two bits
// of byte 8 are 10, here 0x4b and 0x8d. random_id() below sets the same bits.
constexpr Uuid kUser = {0x0b, 0x6f, 0x2c, 0x1e, 0x3d, 0x4a, 0x4b, 0x5c, 0x8d, 0x6e, 0x7f, 0x80, 0x91, 0xa2, 0xb3, 0xc4};
constexpr Uuid kDevice = {0x2d, 0x8b, 0x4e, 0x30, 0x5f, 0x6c, 0x4d, 0x7e, 0xaf, 0x80, 0x91, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6};
constexpr Uuid kShortDevice = {0x3e, 0x9c, 0x5f, 0x41, 0x60, 0x7d, 0x4e, 0x8f, 0xb0, 0x91, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7};
constexpr Uuid kLongDevice = {0x4f, 0xad, 0x60, 0x52, 0x71, 0x8e, 0x4f, 0x90, 0xb1, 0xa2, 0xb3, 0xc4, 0xd5, 0xe6, 0xf7, 0x08};
constexpr std::uint64_t kExpires = 1'900'000'000'000;

// Company and user are fixed, so two scopes differ only in device or environment. The tests use
// the staging scope of kDevice as one that does not match what was stored for production.
DocumentKeyScope scope_of(const Uuid& device, std::uint8_t environment = kProduction) {
  return DocumentKeyScope::make(environment, kCompany, kUser, device).value();
}

// The folder parent and children share: lock files and the children's notes.
fs::path shared_dir() {
  // The child fixture calls this while its members are built, before SetUp can skip, so in an
  // ordinary run the variable may be unset. A null pointer must not reach fs::path, hence the
  // empty path.
  const char* dir = std::getenv("VELMAR_DOCUMENT_KEYRING_DIR");
  return dir ? fs::path(dir) : fs::path();
}

class DocumentKeyringSession : public keyring_test::KeyringSession {
 protected:
  // The folder and its variable must exist before a child is spawned, since the child takes the
  // location from its environment.
  void SetUp() override {
    KeyringSession::SetUp();
    fs::create_directories(home_ / "config");
    fs::permissions(home_ / "config", fs::perms::owner_all);
    ::setenv("VELMAR_DOCUMENT_KEYRING_DIR", (home_ / "config").c_str(), 1);
    start_keyring();
  }
  void run_child(const std::string& name) { run_in_child(name, "DocumentKeyringChild"); }
  // Returns without waiting, so that two children can run side by side and a death by signal can
  // be examined. /proc/self/exe is this test binary, and the filter picks the single test to run.
  pid_t start_child(const std::string& name) {
    return keyring_test::spawn({"/proc/self/exe", "--gtest_filter=DocumentKeyringChild." + name},
                               {"VELMAR_KEYRING_CHILD=1"}, "/dev/null", home_ / ("child-" + name + ".log"));
  }
  // Gives the raw wait status, to be read with WIFEXITED and its kin. A child that outlives the
  // limit is killed and reaped, the failure is recorded, and the -1 returned reads as neither a
  // normal exit nor a death by signal.
  int end_of(pid_t pid, const std::string& name) {
    const auto ended = test::wait_for_child(pid, std::chrono::seconds(60));
    EXPECT_TRUE(ended) << name << " still running after 60 s";
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    return *ended;
  }
  std::string child_log(const std::string& name) { return test::read_file(home_ / ("child-" + name + ".log")); }
  // Two processes run `racer` at once. Each notes how many of its writes
  // were taken; every taken write is one revision, so none was lost to the
  // other.
  void race_two(const std::string& racer) {
    // Both are started before either is waited for; otherwise they would run one after the other
    // and not race.
    const pid_t a = start_child(racer), b = start_child(racer);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    const int end_a = end_of(a, racer), end_b = end_of(b, racer);
    EXPECT_TRUE(WIFEXITED(end_a) && WEXITSTATUS(end_a) == 0) << child_log(racer);
    EXPECT_TRUE(WIFEXITED(end_b) && WEXITSTATUS(end_b) == 0) << child_log(racer);
    // Each racer has appended one line. If the lines are 7 and 5, the total is 12 and the stored
    // ledger must be at revision 12: the first write makes revision 1 and each later one adds 1. A
    // write reported as taken but then overwritten would leave the revision lower.
    std::ifstream notes(home_ / "config" / "won");
    std::uint64_t total = 0, won = 0;
    while (notes >> won) total += won;
    // Without this, two racers that were refused every time would prove nothing.
    EXPECT_GE(total, 1u);
    // The temporary stream closes at the end of the statement, so the number is on disk before the
    // RevisionIs child reads it.
    std::ofstream(home_ / "config" / "expected") << total;
    run_child("RevisionIs");
  }
};

TEST_F(DocumentKeyringSession, KeysAreCreatedOnceAndPlantedShortItemsAreRefusedAndKept) {
  // Planted before the child starts, so the child meets items under its own account names that the
  // key store did not write.
  ASSERT_TRUE(keyring_test::secret_tool_store(home_, "com.velmar.app", document_key_account(scope_of(kShortDevice)),
                                              std::string(285, 'x')));
  ASSERT_TRUE(keyring_test::secret_tool_store(home_, "com.velmar.app", document_key_account(scope_of(kLongDevice)),
                                              std::string(287, 'x')));
  run_child("KeysCreatedOnce");
  // The child can only see that the items were refused. Reading them back here shows that the
  // refusal neither replaced nor removed them.
  EXPECT_EQ(secret_tool_lookup(document_key_account(scope_of(kShortDevice))), std::string(285, 'x'));
  EXPECT_EQ(secret_tool_lookup(document_key_account(scope_of(kLongDevice))), std::string(287, 'x'));
}

TEST_F(DocumentKeyringSession, LedgerWritesFollowTheirChain) { run_child("LedgerChain"); }

TEST_F(DocumentKeyringSession, AProcessKilledBetweenMarkerAndRecordLeavesAUsableLedger) {
  // This child is meant to die, so its status is taken directly. Only SIGKILL counts: an ordinary
  // test failure would be a normal exit, and a timeout gives -1.
  const int status = end_of(start_child("KilledBeforeTheRecord"), "KilledBeforeTheRecord");
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << child_log("KilledBeforeTheRecord");
  const auto scope = scope_of(kDevice);
  // A marker without a record is the half-finished state that the next child has to recover from.
  EXPECT_NE(secret_tool_lookup(ledger_marker_account(scope)), "") << "the marker was written before the kill";
  EXPECT_EQ(secret_tool_lookup(ledger_account(scope)), "");
  run_child("WritesAfterTheKill");
  EXPECT_NE(secret_tool_lookup(ledger_account(scope)), "");
}

// Reaches the same half-finished state as the kill, but through a write that reports an error
// while the process lives on. Both cases therefore share the follow-up child.
TEST_F(DocumentKeyringSession, AFailedRecordWriteLeavesAMarkerTheNextOperationForgets) {
  run_child("RecordWriteFails");
  EXPECT_NE(secret_tool_lookup(ledger_marker_account(scope_of(kDevice))), "");
  EXPECT_EQ(secret_tool_lookup(ledger_account(scope_of(kDevice))), "");
  run_child("WritesAfterTheKill");
  EXPECT_NE(secret_tool_lookup(ledger_account(scope_of(kDevice))), "");
}

TEST_F(DocumentKeyringSession, ALockHeldByAnotherProcessRefusesReadAndWrite) {
  const fs::path lock = home_ / "config" / ledger_lock_name(scope_of(kDevice));
  {
    // Made here because the probes below open the file without O_CREAT. The inner block closes
    // this descriptor before the holder starts.
    UniqueFd made(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(made);
  }
  // The holder's own child keeps the lock; it notes its pid so that it can be ended too.
  const fs::path sleeper = home_ / "sleeper.pid";
  // The shell writes its own pid and then becomes sleep through exec, which keeps that pid. The
  // number noted is thus that of the process that inherited the locked descriptor.
  const pid_t holder = keyring_test::spawn(
      {"flock", "-x", lock.string(), "sh", "-c", "echo $$ > '" + sleeper.string() + "'; exec sleep 120"}, {},
      "/dev/null", "/dev/null");
  ASSERT_GT(holder, 0);
  // Bounded wait until the other process really holds the lock.
  bool held = false;
  // At most 1200 waits of 25 ms, about 30 seconds.
  for (int i = 0; i < 1200 && !held; ++i) {
    UniqueFd probe(::open(lock.c_str(), O_RDWR | O_CLOEXEC));
    // Only EWOULDBLOCK proves that someone else has the lock. A probe that gets the lock itself
    // gives it up when its descriptor closes at the end of the round, and flock, run without a
    // non-blocking option, simply waits for that.
    held = probe && ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(held) << "flock never took the lock";
  // The lock is taken before the shell runs, so a held lock does not yet mean that the pid is
  // written. std::stoi below would throw on an empty file.
  for (int i = 0; i < 1200 && test::read_file(sleeper).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_FALSE(test::read_file(sleeper).empty()) << "the lock holder never noted its pid";
  run_child("LockedOut");
  ::kill(std::stoi(test::read_file(sleeper)), SIGKILL);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // No marker may appear: the refused write must have stopped before its first step.
  EXPECT_EQ(secret_tool_lookup(ledger_marker_account(scope_of(kDevice))), "");
}

TEST_F(DocumentKeyringSession, CompareAndExchangeHoldsUnderTwoProcesses) { race_two("Racer"); }

// Every approval a racer saw stored is one revision: a loser wrote nothing.
TEST_F(DocumentKeyringSession, ReviewedApprovalsHoldUnderTwoProcesses) { race_two("ApprovalRacer"); }

// Each test here is one step of a DocumentKeyringSession case and relies on the keyring as the
// parent or an earlier child left it, so it cannot be run alone.
class DocumentKeyringChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_keyring_child()) GTEST_SKIP() << "run by the DocumentKeyringSession cases, on their private bus";
  }
  // The hook is set through a free function and can refer to a test's local variables, as
  // KeysCreatedOnce does, so it must not outlast the test.
  void TearDown() override { set_keyring_step_hook({}); }

  // This device's keys, prepared through the keyring, and its card.
  struct Device {
    DocumentSecret keys;
    CardBytes card;
  };
  // The first call on a keyring creates the keys and later ones get the stored keys back, so
  // successive children act as the same device. The card is signed before the keys are moved into
  // the result.
  Device device() {
    auto keys = DocumentKeys::prepare(*key_store_, scope_of(kDevice));
    EXPECT_TRUE(keys);
    CardBytes card = keys->sign_document_card();
    return {std::move(*keys), card};
  }
  static Pin pin_of(const DocumentSecret& keys) {
    return Pin{DocumentCard::decode(as_chars(keys.sign_document_card())).value(), kExpires, PinState::Active};
  }
  // The first record of a ledger holding this device's card.
  static Ledger first(const DocumentSecret& keys) {
    Ledger ledger = Ledger::fresh();
    // A first record has to carry revision 1 and leave `previous` untouched; LedgerChain shows
    // that a departure from either is refused.
    ledger.revision = 1;
    ledger.entries.emplace(PinKey{keys.user_id(), keys.device_id()}, pin_of(keys));
    return ledger;
  }
  // The successor of the stored `bytes`, with one more device.
  std::string next(const Device& d, const std::string& bytes) {
    Ledger ledger = decode_ledger(scope_of(kDevice), d.card, bytes).value();
    ledger.revision += 1;
    // The link is the hash of the encoded bytes as stored, the same value that compare_exchange is
    // given as the expected one. After a ledger at revision 1, the successor has revision 2 and
    // the hash of those bytes.
    ledger.previous = ledger_hash(bytes);
    randombytes_buf(seed_.data(), seed_.size());  // every device its own signing key
    // Fresh user and device ids give a new PinKey. emplace() keeps an existing entry, so a
    // repeated key would add nothing.
    const DocumentSecret other = std::move(DocumentSecret::from_custodian(
        1, kCompany, random_id(), random_id(), age::X25519Identity::generate(), seed_)).value();
    ledger.entries.emplace(PinKey{other.user_id(), other.device_id()}, pin_of(other));
    return encode_ledger(scope_of(kDevice), d.card, ledger).value();
  }
  static Uuid random_id() {
    Uuid id;
    randombytes_buf(id.data(), id.size());
    // These two lines keep the random low bits and set the version and variant: 0xA7 in byte 6
    // becomes 0x47, and 0xD3 in byte 8 becomes 0x93.
    id[6] = (id[6] & 0x0F) | 0x40;
    id[8] = (id[8] & 0x3F) | 0x80;
    return id;
  }

  // Must be declared before the two stores, which are built from it in declaration order. Both
  // stores also get the shared folder, so children in different processes meet at the same lock
  // files.
  std::shared_ptr<SecretItems> items_ = std::make_shared<DesktopSecretItems>(SecretItemsUser::DocumentSharing);
  std::shared_ptr<KeyStore> key_store_ = DocumentKeys::local(items_, shared_dir());
  std::shared_ptr<ProtectedStore> store_ = DocumentTrustStorage::local_keychain(items_, shared_dir());
  // A guard that lets every write through. LedgerChain passes one that refuses, to show that the
  // guard is heeded.
  WriteGuard open_ = [] { return Result<Ok, TrustFailure>(Ok{}); };
  std::array<unsigned char, 32> seed_{};
};

TEST_F(DocumentKeyringChild, KeysCreatedOnce) {
  std::size_t writes = 0;
  // The comparison adds 1 for a key insertion and 0 for other steps. Returning 0 lets the step go
  // ahead, whereas an error number makes it fail, as in RecordWriteFails.
  set_keyring_step_hook([&](std::string_view step) { writes += step == "document-keys/insert"; return 0; });
  const auto scope = scope_of(kDevice);
  // Absent keys are a successful answer with nothing in it; an error is kept for items that are
  // there but unusable.
  EXPECT_FALSE(DocumentKeys::load(*key_store_, scope).value());
  const DocumentPublic made = DocumentKeys::prepare(*key_store_, scope).value().public_part();
  EXPECT_EQ(DocumentKeys::prepare(*key_store_, scope).value().public_part(), made);
  EXPECT_EQ(DocumentKeys::load(*key_store_, scope).value()->public_part(), made);
  EXPECT_EQ(writes, 1u) << "the second prepare wrote";

  for (const Uuid& planted : {kShortDevice, kLongDevice}) {
    EXPECT_EQ(DocumentKeys::load(*key_store_, scope_of(planted)).error(), DocumentKeyFailure::Invalid);
    EXPECT_EQ(DocumentKeys::prepare(*key_store_, scope_of(planted)).error(), DocumentKeyFailure::Invalid);
  }
  // The device has keys for production only. Asking for staging must be refused as Invalid, not
  // answered as absent, or prepare would create a second set; the count below confirms that it did
  // not.
  const auto staging = scope_of(kDevice, kStaging);
  EXPECT_EQ(DocumentKeys::load(*key_store_, staging).error(), DocumentKeyFailure::Invalid);
  EXPECT_EQ(DocumentKeys::prepare(*key_store_, staging).error(), DocumentKeyFailure::Invalid);
  EXPECT_EQ(writes, 1u);
}

TEST_F(DocumentKeyringChild, LedgerChain) {
  const Device d = device();
  const auto scope = scope_of(kDevice);
  EXPECT_FALSE(store_->read(scope, d.card).value());

  // Two first records, each wrong in one way: this one starts at revision 2, the next one claims a
  // predecessor.
  Ledger second_first = first(d.keys);
  second_first.revision = 2;
  EXPECT_EQ(store_->compare_exchange(scope, d.card, std::nullopt, encode_ledger(scope, d.card, second_first).value(), open_)
                .error(),
            TrustFailure::Changed);
  Ledger linked_first = first(d.keys);
  linked_first.previous[0] = 1;
  EXPECT_EQ(store_->compare_exchange(scope, d.card, std::nullopt, encode_ledger(scope, d.card, linked_first).value(), open_)
                .error(),
            TrustFailure::Changed);
  EXPECT_FALSE(items_->find(ledger_marker_account(scope)).value()) << "a refused first write left a marker";

  const std::string one = encode_ledger(scope, d.card, first(d.keys)).value();
  ASSERT_TRUE(store_->compare_exchange(scope, d.card, std::nullopt, one, open_));
  EXPECT_EQ(store_->read(scope, d.card).value(), one);
  // An expected value of nullopt means that no ledger is stored yet, so the same bytes that were
  // just accepted are now refused.
  EXPECT_EQ(store_->compare_exchange(scope, d.card, std::nullopt, one, open_).error(), TrustFailure::Changed);

  const std::string two = next(d, one);
  Ledger same_revision = decode_ledger(scope, d.card, two).value();
  same_revision.revision = 1;
  Ledger wrong_previous = decode_ledger(scope, d.card, two).value();
  wrong_previous.previous[5] ^= 1;
  // Both are offered with the right expected hash, so the refusal comes from the link inside the
  // record and not from a stale view.
  for (const Ledger& refused : {same_revision, wrong_previous})
    EXPECT_EQ(store_->compare_exchange(scope, d.card, ledger_hash(one), encode_ledger(scope, d.card, refused).value(), open_)
                  .error(),
              TrustFailure::Changed);
  const WriteGuard closed = [] { return Result<Ok, TrustFailure>(fail(TrustFailure::Expired)); };
  // The very bytes that are accepted on the next line. Only the guard differs, so its failure is
  // passed on and nothing was written.
  EXPECT_EQ(store_->compare_exchange(scope, d.card, ledger_hash(one), two, closed).error(), TrustFailure::Expired);
  ASSERT_TRUE(store_->compare_exchange(scope, d.card, ledger_hash(one), two, open_));
  EXPECT_EQ(store_->read(scope, d.card).value(), two);
  // The proposal is a proper successor of `two`, but the caller names `one` as the stored ledger.
  // That outdated view is enough for a refusal.
  EXPECT_EQ(store_->compare_exchange(scope, d.card, ledger_hash(one), next(d, two), open_).error(), TrustFailure::Changed);

  // The marker is never replaced, whoever asks.
  auto transaction = keyring_transaction(items_, nullptr);
  // Goes past the ledger store to the transaction itself, with the open guard, so the refusal
  // rests on the account alone.
  EXPECT_EQ(transaction->replace(ledger_marker_account(scope), two, open_).error(), TrustFailure::Invalid);

  const auto staging = scope_of(kDevice, kStaging);
  EXPECT_EQ(store_->read(staging, d.card).error(), TrustFailure::Invalid);
  EXPECT_EQ(store_->compare_exchange(staging, d.card, std::nullopt, one, open_).error(), TrustFailure::Invalid);
}

TEST_F(DocumentKeyringChild, KilledBeforeTheRecord) {
  const Device d = device();
  set_keyring_step_hook([](std::string_view step) {
    // SIGKILL cannot be caught, so the process ends here with the marker written and the record
    // not. The failure after the call is reached only if this step never came.
    if (step == "trust-ledger/insert-record") ::raise(SIGKILL);
    return 0;
  });
  (void)store_->compare_exchange(scope_of(kDevice), d.card, std::nullopt,
                                 encode_ledger(scope_of(kDevice), d.card, first(d.keys)).value(), open_);
  ADD_FAILURE() << "the process lived past the record write";
}

TEST_F(DocumentKeyringChild, WritesAfterTheKill) {
  const Device d = device();
  const auto scope = scope_of(kDevice);
  // A lone marker reads as no ledger, not as a damaged one, so the first write below can again
  // expect nothing stored.
  EXPECT_FALSE(store_->read(scope, d.card).value());
  const std::string one = encode_ledger(scope, d.card, first(d.keys)).value();
  ASSERT_TRUE(store_->compare_exchange(scope, d.card, std::nullopt, one, open_));
  EXPECT_EQ(store_->read(scope, d.card).value(), one);
}

TEST_F(DocumentKeyringChild, RecordWriteFails) {
  const Device d = device();
  const auto scope = scope_of(kDevice);
  // EIO from the hook stands for a keyring that fails at this step, and the caller gets it as
  // Unavailable.
  set_keyring_step_hook([](std::string_view step) { return step == "trust-ledger/insert-record" ? EIO : 0; });
  EXPECT_EQ(store_->compare_exchange(scope, d.card, std::nullopt, encode_ledger(scope, d.card, first(d.keys)).value(), open_)
                .error(),
            TrustFailure::Unavailable);
  // The marker stays: only the next operation, under the lock, may settle it.
  EXPECT_TRUE(items_->find(ledger_marker_account(scope)).value());
}

TEST_F(DocumentKeyringChild, LockedOut) {
  // Works although the other process holds the ledger's lock, so preparing keys must not depend on
  // that lock.
  const Device d = device();
  const auto scope = scope_of(kDevice);
  EXPECT_EQ(store_->read(scope, d.card).error(), TrustFailure::Unavailable);
  EXPECT_EQ(store_->compare_exchange(scope, d.card, std::nullopt, encode_ledger(scope, d.card, first(d.keys)).value(), open_)
                .error(),
            TrustFailure::Unavailable);
}

TEST_F(DocumentKeyringChild, Racer) {
  const Device d = device();
  const auto scope = scope_of(kDevice);
  std::uint64_t won = 0;
  for (int round = 0; round < 15; ++round) {
    // A busy lock or a lost race: both leave the ledger as the other left it.
    auto seen = store_->read(scope, d.card);
    if (!seen) continue;
    // With no ledger yet, the racer offers the first record and expects nothing. Otherwise it
    // offers a successor of what it read, with the hash of those same bytes, so a write by the
    // other process in between makes the exchange fail.
    const std::string proposal = *seen ? next(d, **seen) : encode_ledger(scope, d.card, first(d.keys)).value();
    const auto expected = *seen ? std::optional(ledger_hash(**seen)) : std::nullopt;
    auto answer = store_->compare_exchange(scope, d.card, expected, proposal, open_);
    if (answer) ++won;
    else EXPECT_TRUE(answer.error() == TrustFailure::Changed || answer.error() == TrustFailure::Unavailable);
  }
  // Opened for appending, since both racers write to the same file. The line is written even for 0
  // wins.
  std::ofstream(shared_dir() / "won", std::ios::app) << won << "\n";
}

TEST_F(DocumentKeyringChild, ApprovalRacer) {
  const Device d = device();
  const auto local = DocumentCard::decode(as_chars(d.card)).value();
  std::uint64_t won = 0;
  for (int round = 0; round < 10; ++round) {
    // A handle that lost a race has failed: each round opens the ledger again.
    auto trust = DocumentTrust::open(store_, scope_of(kDevice), local);
    if (!trust) continue;
    // 86'400'000 ms is 24 hours, so an approval does not run out during the test.
    const std::uint64_t now = trust->clock().wall_ms(), expires = now + 86'400'000;
    const std::vector<Uuid> only_me{kUser};
    auto seen = trust->summary(only_me, now);
    if (!seen) continue;
    randombytes_buf(seed_.data(), seed_.size());
    const DocumentSecret peer = std::move(DocumentSecret::from_custodian(
        1, kCompany, random_id(), random_id(), age::X25519Identity::generate(), seed_)).value();
    std::vector<Uuid> members{kUser, peer.user_id()};
    // The peer's random id can fall on either side of kUser, so the list is sorted before it is
    // handed on.
    std::sort(members.begin(), members.end());
    // An empty ledger is first set up for this device; the peer made above goes unused in that
    // round. Later rounds add the peer, and pass the revision they saw so that a change since then
    // is noticed.
    auto pending = seen->revision == 0
                       ? trust->setup(0, now, expires)
                       : trust->compare(DocumentCard::decode(as_chars(peer.sign_document_card())).value(),
                                        seen->revision, members, now, expires);
    if (!pending) {
      EXPECT_EQ(pending.error(), TrustFailure::Changed);
      continue;
    }
    // Filled in before the call below, because it reads `pending`, which that call moves away.
    const DocumentSheetApproval sheet{sheet_kind(pending->action()), pending->request_id(), pending->fingerprint()};
    auto answer = trust->approve_guarded(std::move(*pending), sheet, members, now, open_);
    if (answer) ++won;
    else EXPECT_TRUE(answer.error() == TrustFailure::Changed || answer.error() == TrustFailure::Unavailable);
  }
  std::ofstream(shared_dir() / "won", std::ios::app) << won << "\n";
}

TEST_F(DocumentKeyringChild, RevisionIs) {
  const Device d = device();
  // Stays 0 if the note cannot be read, which no stored ledger matches, since the first record has
  // revision 1.
  std::uint64_t expected = 0;
  std::ifstream(shared_dir() / "expected") >> expected;
  const auto stored = store_->read(scope_of(kDevice), d.card).value();
  ASSERT_TRUE(stored);
  EXPECT_EQ(decode_ledger(scope_of(kDevice), d.card, *stored).value().revision, expected);
}

}  // namespace
}  // namespace velmar
