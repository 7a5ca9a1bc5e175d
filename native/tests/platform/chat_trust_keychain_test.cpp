// The chat trust record in a real gnome-keyring on a private bus, written by
// real processes: binary records and their markers kept and read back, a
// staging scope refused before the lock file is made, two processes
// enrolling at once that keep both pairs, and a process killed between the
// marker and the record whose scope the next process repairs.
#include "platform/chat_trust_keychain.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "keyring_session.hpp"
#include "trust/now_ms.hpp"
#include "trust/trust_fixture.hpp"
#include "trust/trust_record.hpp"
#include "trust/trust_store.hpp"

namespace velmar::trust::fixture {
namespace {

namespace fs = std::filesystem;
using keyring_test::in_keyring_child;
using namespace std::chrono_literals;

// Thirty days ahead, in milliseconds. The ull suffix keeps the product in 64 bits: 30 * 24 * 3600
// * 1000 is 2,592,000,000, more than a 32-bit int holds.
std::uint64_t expiry() { return peer::now_ms() + 30ull * 24 * 3600 * 1000; }

// The parent's half. Each case runs tests of this same binary in child processes and judges them
// by exit status and log, so what one child leaves to the next passes through the keyring and
// lock_dir_, not through memory.
class TrustKeyringSession : public keyring_test::KeyringSession {
 protected:
  void SetUp() override {
    KeyringSession::SetUp();
    // Makes a single level, so home_ must exist by now. The mode is then set by chmod because the
    // umask would otherwise have a say in it.
    fs::create_directory(lock_dir_);
    ::chmod(lock_dir_.c_str(), 0700);
  }

  // Starts TrustRecordsInKeyring.<name> in a child on this bus.
  pid_t start(const std::string& name, const std::string& peer = "1") {
    // The filter picks one test for the child, and the fixture there reads VELMAR_TRUST_DIR and
    // VELMAR_TRUST_PEER back from its environment.
    return keyring_test::spawn({"/proc/self/exe", "--gtest_filter=TrustRecordsInKeyring." + name},
                               {"VELMAR_KEYRING_CHILD=1", "VELMAR_TRUST_DIR=" + lock_dir_.string(),
                                "VELMAR_TRUST_PEER=" + peer},
                               "/dev/null", log(name, peer));
  }
  // The peer is part of the name because two children may run the same test at once:
  // EnrollsItsPeer-1.log and EnrollsItsPeer-2.log.
  fs::path log(const std::string& name, const std::string& peer) const { return home_ / (name + "-" + peer + ".log"); }
  // Waits for the child (60 s at most) and gives how it ended.
  int finish(pid_t pid, const std::string& name) {
    EXPECT_GT(pid, 0);
    const auto ended = velmar::test::wait_for_child(pid, 60s);
    EXPECT_TRUE(ended) << name << " was still running after 60 s";
    // A timeout gives -1, which glibc's status macros read as neither exited nor signalled, so the
    // callers' own checks fail on it too.
    return ended.value_or(-1);
  }
  void expect_passed(int status, const std::string& name, const std::string& peer = "1") {
    const std::string output = velmar::test::read_file(log(name, peer));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // Exit status 0 is not enough, since GoogleTest also exits with 0 when the test was skipped or
    // the filter matched nothing. This line shows that the test really ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
  }
  void run(const std::string& name) { expect_passed(finish(start(name), name), name); }

  fs::path lock_dir_ = home_ / "config";
};

TEST_F(TrustKeyringSession, RecordsAreKeptAndAStagingScopeIsRefused) {
  start_keyring();
  run("KeepsTheRecordAndItsMarker");
  // The child has ended by now, so the marker must come from the keyring and not from a process's
  // memory.
  EXPECT_FALSE(secret_tool_lookup(marker_account(local_scope())).empty()) << "another program finds the marker";
}

TEST_F(TrustKeyringSession, TwoProcessesEnrollingAtOnceKeepBothPairs) {
  start_keyring();
  const pid_t first = start("EnrollsItsPeer", "1");
  // Started before the first child is waited for, so that the two can overlap. FindsBothPeers then
  // looks from a third process, which knows only what was stored.
  const pid_t second = start("EnrollsItsPeer", "2");
  expect_passed(finish(first, "EnrollsItsPeer"), "EnrollsItsPeer", "1");
  expect_passed(finish(second, "EnrollsItsPeer"), "EnrollsItsPeer", "2");
  run("FindsBothPeers");
}

TEST_F(TrustKeyringSession, AProcessKilledBetweenTheInsertsIsRepairedByTheNext) {
  start_keyring();
  const int status = finish(start("DiesBetweenTheInserts"), "DiesBetweenTheInserts");
  // Any other end means the child did not die at the planned point, and the lookups below would
  // then prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << velmar::test::read_file(log("DiesBetweenTheInserts", "1"));
  EXPECT_FALSE(secret_tool_lookup(marker_account(local_scope())).empty()) << "the marker was inserted";
  EXPECT_TRUE(secret_tool_lookup(record_account(local_scope())).empty()) << "the record was not";
  run("RepairsAndEnrolls");
  EXPECT_FALSE(secret_tool_lookup(record_account(local_scope())).empty());
}

// The children's halves, on the bus of the case that runs them.
class TrustRecordsInKeyring : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests need the variables that start() sets, so they must not run when the whole binary
    // is run directly.
    if (!in_keyring_child()) GTEST_SKIP() << "run by the TrustKeyringSession cases, on their private bus";
  }
  fs::path lock_dir() const { return std::getenv("VELMAR_TRUST_DIR"); }
  std::uint8_t peer_number() const { return static_cast<std::uint8_t>(std::atoi(std::getenv("VELMAR_TRUST_PEER"))); }
  // Opens the store afresh on each call, so a retry works from the record as it stands then and
  // not from the one that lost.
  Result<Ok, ChatError> enroll(const std::shared_ptr<ProtectedStore>& storage, std::uint8_t peer) {
    VELMAR_TRY(auto store, TrustStore::open_native(storage, local_scope()));
    return store.enroll_verified_pair(kProd, company, local_device_ref(), peer_device(peer), expiry(), peer::now_ms());
  }
};

TEST_F(TrustRecordsInKeyring, KeepsTheRecordAndItsMarker) {
  auto storage = local_trust_keychain(lock_dir());
  ASSERT_TRUE(enroll(storage, 1).ok());
  auto reopened = TrustStore::open_native(storage, local_scope());
  ASSERT_TRUE(reopened.ok());
  // One enrolment is expected to leave two pairs. RepairsAndEnrolls likewise finds
  // local_device_ref() authorized after enrolling only peer 1.
  EXPECT_EQ(reopened->ledger().pairs.size(), 2u);
  auto stored = storage->read(local_scope());
  ASSERT_TRUE(stored.ok() && stored->has_value());
  // The record must hold a zero byte for this test to mean anything: handled as a C string it
  // would end there, and the decode below would get only its start.
  EXPECT_NE(std::find((*stored)->begin(), (*stored)->end(), 0), (*stored)->end()) << "NUL bytes came back whole";
  EXPECT_TRUE(decode(local_scope(), **stored).ok());

  velmar::test::TempDir empty;
  auto staging_scope = local_scope();
  staging_scope.environment = Environment::staging;
  auto staging = local_trust_keychain(empty.path())->read(staging_scope);
  ASSERT_FALSE(staging.ok());
  EXPECT_EQ(staging.error().kind, ChatErrorKind::InvalidKey);
  EXPECT_TRUE(fs::is_empty(empty.path())) << "no lock file was made";
}

TEST_F(TrustRecordsInKeyring, EnrollsItsPeer) {
  auto storage = local_trust_keychain(lock_dir());
  // A writer that lost to the other process opens the store again and retries.
  Result<Ok, ChatError> enrolled = fail(ChatError{ChatErrorKind::Closed});
  // The result starts as a failure so that the first pass runs. Only VerificationChanged and Busy
  // lead to another pass, as the assertion leaves the test on any other kind, and 50 lost passes
  // fail the check after the loop.
  for (int attempt = 0; attempt < 50 && !enrolled; ++attempt) {
    enrolled = enroll(storage, peer_number());
    if (!enrolled) {
      ASSERT_TRUE(enrolled.error().kind == ChatErrorKind::VerificationChanged ||
                  enrolled.error().kind == ChatErrorKind::Busy)
          << static_cast<int>(enrolled.error().kind);
    }
  }
  EXPECT_TRUE(enrolled.ok());
}

TEST_F(TrustRecordsInKeyring, FindsBothPeers) {
  auto store = TrustStore::open_native(local_trust_keychain(lock_dir()), local_scope());
  ASSERT_TRUE(store.ok());
  // Printed through int(n) because a std::uint8_t would be streamed as a character.
  for (std::uint8_t n : {1, 2})
    EXPECT_TRUE(store->authorize_local_identity(kProd, company, peer_device(n), peer::now_ms()).ok()) << int(n);
}

TEST_F(TrustRecordsInKeyring, DiesBetweenTheInserts) {
  // The hook kills the process from inside enroll(). SIGKILL cannot be caught, so no destructor or
  // handler gets to tidy up, and the marker stays without its record.
  auto storage = local_trust_keychain(lock_dir(), LocalStoreOptions{{}, [] { ::raise(SIGKILL); }});
  (void)enroll(storage, 1);
  ADD_FAILURE() << "still running after the marker insert";
}

TEST_F(TrustRecordsInKeyring, RepairsAndEnrolls) {
  auto storage = local_trust_keychain(lock_dir());
  auto read = storage->read(local_scope());
  ASSERT_TRUE(read.ok()) << static_cast<int>(read.error().kind);
  // The leftover marker must read as no record rather than as an error, which is what lets the
  // enrolment below start again on the same scope.
  EXPECT_FALSE(read->has_value());
  ASSERT_TRUE(enroll(storage, 1).ok());
  auto store = TrustStore::open_native(storage, local_scope());
  ASSERT_TRUE(store.ok());
  EXPECT_TRUE(store->authorize_local_identity(kProd, company, local_device_ref(), peer::now_ms()).ok());
}

}  // namespace
}  // namespace velmar::trust::fixture
