// The stored trust record: its names against an independent hash, the lock
// against real directories, files and a `flock` held by another process,
// compare-and-exchange over the marker and record items, the repair of a
// marker a stopped first write left alone, and the binding that closes on
// the first mismatch.
#include "trust/trust_storage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "support/bounded_child.hpp"
#include "support/file_bytes.hpp"
#include "support/outside_flock.hpp"
#include "trust/trust_binding.hpp"
#include "trust/trust_fixture.hpp"
#include "trust/trust_record.hpp"

namespace velmar::trust::fixture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const Uuid stored_id = uuid(0x44);
// Spelled out as a literal, not built with record_account(), so a change in how names are formed
// shows up as a failure and does not move the expectation along with it.
const std::string kRecordAccount = "chat-trust-v1-production-11001111-1111-4111-8011-111111111111-"
                                   "22002222-2222-4222-8022-222222222222";
const std::string kMarkerAccount = kRecordAccount + "-initialized";

// Builds a ledger holding the local device's own pair plus the given number of peers. The peer
// index goes into both the device id and the key, so peers differ from each other: ledger_with(2)
// has three pairs, with peer keys key_of(2) and key_of(3). The index is narrowed to one byte, so
// counts above 256 would repeat scopes and the table would stop growing.
Ledger ledger_with(std::size_t peers) {
  const auto scope = local_scope();
  Ledger ledger;
  ledger.pairs[scope.pair_key()] = PairEntry{scope.public_key, 1, 1'900'000'000'000, scope.pair_key(), false};
  for (std::size_t i = 0; i < peers; ++i) {
    const TrustScope key{Environment::production, company, uuid(0x55), uuid(0x66, static_cast<std::uint8_t>(i))};
    ledger.pairs[key] = PairEntry{key_of(static_cast<std::uint8_t>(2 + i)), 1, 1'900'000'000'000, key, false};
  }
  return ledger;
}

// Encodes a complete record for the local scope. The tests vary one argument at a time: the
// revision and previous digest place it in the chain, the peer count makes the contents differ,
// and the id marks it as belonging to another record.
RecordBytes record(std::uint64_t revision, const Digest& previous, std::size_t peers = 0, const Uuid& id = stored_id) {
  return encode(local_scope(), id, revision, previous, ledger_with(peers)).value();
}

// Gives each test one store over in-memory records. records_ is shared so a test can inspect or
// plant items behind the store's back and can build further stores over the same items. dir_ has
// to stay declared before store_, because members are initialised in declaration order and store_
// takes its path from dir_.
class StorageTest : public ::testing::Test {
 protected:
  std::shared_ptr<MemoryRecords> records_ = std::make_shared<MemoryRecords>();
  LockDir dir_;
  LocalStore store_{records_, dir_.path};
  const LocalTrustScope scope_ = local_scope();
};

TEST(TrustStorageNames, AccountsAndLockNameFollowTheScope) {
  const auto scope = local_scope();
  EXPECT_EQ(record_account(scope), kRecordAccount);
  EXPECT_EQ(marker_account(scope), kMarkerAccount);
  auto staging = scope;
  staging.environment = Environment::staging;
  // rfind with position 0 can only match at the start, so a result of 0 means the name begins with
  // this prefix.
  EXPECT_EQ(record_account(staging).rfind("chat-trust-v1-staging-11001111-", 0), 0u);

  // The lock name's hash as coreutils and openssl compute it.
  const auto peer = velmar::test::run_bounded(
      {"sh", "-c", "printf %s \"$0\" | openssl dgst -sha256 -binary | basenc --base64url | tr -d '=\\n'", kRecordAccount});
  // A shell pipeline reports the status of its last command, here tr, so a failing openssl would
  // not show in this check. The length check after it catches that, since the output would then
  // not be a full hash.
  ASSERT_EQ(peer.exit_code, 0);
  // SHA-256 gives 32 bytes, which base64url writes as 44 characters including one '='. tr removes
  // the padding and leaves 43.
  ASSERT_EQ(peer.out.size(), 43u);
  EXPECT_EQ(trust_lock_name(scope), "chat-trust-v1-" + peer.out + ".lock");
}

TEST(TrustStorageNames, MarkerIsTagVersionRecordHeaderAndRecordId) {
  const auto marker = record_marker(local_scope(), stored_id);
  const auto rec = record(1, Digest{});
  // 4 bytes of tag, 1 of version, 86 of record header and 16 of record id make 107. The header
  // therefore starts at offset 5 and the id at 5 + 86 = 91, the offsets compared below.
  ASSERT_EQ(marker.size(), 107u);
  EXPECT_EQ(std::string(marker.begin(), marker.begin() + 4), "VLCI");
  EXPECT_EQ(marker[4], 1);
  EXPECT_TRUE(std::equal(rec.begin(), rec.begin() + 86, marker.begin() + 5)) << "the record's own header";
  EXPECT_TRUE(std::equal(stored_id.begin(), stored_id.end(), marker.begin() + 91));
}

TEST(TrustStorageNames, IdentityOfAnotherUserIsRefused) {
  const auto scope = KeyScope::make(Environment::production, company, local_user).value();
  const auto mine = DeviceIdentity::ephemeral(local_user).value();
  // Same key scope, but an identity made for a different user id. The user must agree with the
  // scope, or no trust scope is formed.
  const auto theirs = DeviceIdentity::ephemeral(uuid(0x77)).value();
  const auto made = local_trust_scope(scope, mine);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->device, mine.device());
  EXPECT_EQ(made->public_key, mine.public_key());
  ASSERT_FALSE(local_trust_scope(scope, theirs).ok());
  EXPECT_EQ(local_trust_scope(scope, theirs).error().kind, ChatErrorKind::InvalidKey);
}

// Each case breaks a single requirement on the lock directory or file, and both read and write
// must then answer Closed without touching the records.
TEST_F(StorageTest, LockDirectoryAndFileMustBePrivate) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& root)> make;  // gives the lock directory
  };
  // The cases that plant a lock file need the exact name the store will open. Under any other name
  // the store would not meet the planted file.
  const std::string lock = trust_lock_name(scope_);
  const std::vector<Case> cases = {
      {"group-writable directory",
       [](const fs::path& root) {
         // The mode is set by a separate chmod because the one given at creation is cut down by
         // the process umask.
         fs::create_directory(root / "d");
         ::chmod((root / "d").c_str(), 0770);
         return root / "d";
       }},
      {"directory that is a symbolic link",
       [](const fs::path& root) {
         // The target is itself a private 0700 directory, so the link is the only thing left to
         // refuse.
         fs::create_directory(root / "real");
         ::chmod((root / "real").c_str(), 0700);
         fs::create_directory_symlink(root / "real", root / "d");
         return root / "d";
       }},
      {"missing directory", [](const fs::path& root) { return root / "absent"; }},
      {"directory of another user",
       [](const fs::path& root) {
         fs::create_directory(root / "d");
         ::chmod((root / "d").c_str(), 0700);
         // Only a superuser can give it away; otherwise it stays missing.
         if (::chown((root / "d").c_str(), ::geteuid() + 1, ::getegid()) != 0) fs::remove(root / "d");
         return root / "d";
       }},
      {"lock file 0644",
       [&](const fs::path& root) {
         // The directory is correct here, so a refusal can only come from the mode of the file
         // inside it.
         fs::create_directory(root / "d");
         ::chmod((root / "d").c_str(), 0700);
         velmar::test::write_file(root / "d" / lock, "");
         ::chmod((root / "d" / lock).c_str(), 0644);
         return root / "d";
       }},
      {"lock file with two links",
       [&](const fs::path& root) {
         fs::create_directory(root / "d");
         ::chmod((root / "d").c_str(), 0700);
         velmar::test::write_file(root / "d" / lock, "");
         ::chmod((root / "d" / lock).c_str(), 0600);
         // The second name raises the file's link count to 2 while its mode stays 0600, so a check
         // of the mode alone would let it pass.
         fs::create_hard_link(root / "d" / lock, root / "d" / "other");
         return root / "d";
       }},
      {"lock file that is a symbolic link",
       [&](const fs::path& root) {
         fs::create_directory(root / "d");
         ::chmod((root / "d").c_str(), 0700);
         // The target is private and empty, so following the link would find nothing wrong. The
         // refusal has to come from the link itself.
         velmar::test::write_file(root / "elsewhere", "");
         ::chmod((root / "elsewhere").c_str(), 0600);
         fs::create_symlink(root / "elsewhere", root / "d" / lock);
         return root / "d";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new root for every case, since the cases reuse the names "d", "real" and "elsewhere".
    velmar::test::TempDir root;
    LocalStore store(records_, c.make(root.path()));
    auto read = store.read(scope_);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ChatErrorKind::Closed);
    auto written = store.compare_exchange(scope_, std::nullopt, record(1, Digest{}));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, ChatErrorKind::Closed);
    // records_ is shared by all the cases and its count is not reset, so a write slipping through
    // in one case also shows in the later ones.
    EXPECT_EQ(records_->changes, 0);
  }
}

TEST_F(StorageTest, LockHeldByAnotherProcessGivesBusyAtTheEndOfTheWait) {
  // Created by a first read, as the product creates it.
  ASSERT_TRUE(store_.read(scope_).ok());
  velmar::test::OutsideHolder holder(dir_.path / trust_lock_name(scope_));
  ASSERT_TRUE(holder.wait_held()) << "flock never took the lock";

  // Time moves only when the test advances this clock, so the 250 ms limit can be checked to the
  // millisecond without real waiting.
  auto clock = std::make_shared<ManualClock>();
  LocalStore waiting(records_, dir_.path, LocalStoreOptions{LockWait{clock, 250ms, 5ms}, {}});
  const std::vector<std::pair<const char*, std::function<Result<Ok, ChatError>()>>> operations = {
      {"read", [&]() -> Result<Ok, ChatError> {
         // Passes on the error of read and drops its value, so both operations fit the one
         // signature in the table.
         VELMAR_TRY_VOID(waiting.read(scope_));
         return Ok{};
       }},
      {"compare_exchange", [&] { return waiting.compare_exchange(scope_, std::nullopt, record(1, Digest{})); }},
  };
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    // Taken before the operation starts, so that its first wait on the clock cannot be missed. The
    // count carries over from the operation before, hence the relative values.
    const std::size_t parked = clock->parked();
    auto answer = std::async(std::launch::async, run);
    // The clock may be advanced only once the operation is waiting on it. Advancing earlier could
    // move the time before the operation had begun its wait, and its 250 ms would then end later
    // than the test expects.
    ASSERT_TRUE(clock->wait_parked(parked + 1));
    clock->advance(249ms);
    // A second wait shows that the operation woke at 249 ms, found the lock still held and went
    // back to waiting. Only then does the poll below say anything.
    ASSERT_TRUE(clock->wait_parked(parked + 2));
    EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout) << "gave up before 250 ms";
    // 249 ms + 1 ms reaches the limit exactly. The 30 s below is real time and only keeps a
    // hanging test from running on.
    clock->advance(1ms);
    ASSERT_EQ(answer.wait_for(30s), std::future_status::ready) << "still waiting after 250 ms";
    auto result = answer.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ChatErrorKind::Busy);
  }
  EXPECT_EQ(records_->changes, 0);
  ASSERT_TRUE(holder.release());
  // The same write goes through once the outside lock is gone, so the lock was the only thing in
  // its way.
  EXPECT_TRUE(store_.compare_exchange(scope_, std::nullopt, record(1, Digest{})).ok());
}

TEST_F(StorageTest, FirstWriteCreatesMarkerAndRecordOnce) {
  // Nothing stored is a successful answer holding an empty optional, not an error. The result and
  // the optional inside it are therefore checked separately.
  auto empty = store_.read(scope_);
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->has_value());

  const auto first = record(1, Digest{});
  ASSERT_TRUE(store_.compare_exchange(scope_, std::nullopt, first).ok());
  EXPECT_EQ(records_->item(kRecordAccount), first);
  const auto marker = record_marker(scope_, stored_id);
  EXPECT_EQ(records_->item(kMarkerAccount), RecordBytes(marker.begin(), marker.end()));
  EXPECT_EQ(store_.read(scope_).value(), first);

  // A second writer that also saw nothing loses.
  auto again = store_.compare_exchange(scope_, std::nullopt, record(1, Digest{}, 1, uuid(0x45)));
  // Expecting nothing is a condition of its own: with a record now in place it fails just as a
  // stale digest would, even though the new record is valid.
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind, ChatErrorKind::VerificationChanged);
  EXPECT_EQ(records_->item(kRecordAccount), first);
}

TEST_F(StorageTest, ReplacementMustFollowTheStoredRecord) {
  const auto first = record(1, Digest{});
  ASSERT_TRUE(store_.compare_exchange(scope_, std::nullopt, first).ok());
  const Digest seen = digest(first);
  Digest other = seen;
  // One flipped bit gives a digest of the right form that matches no stored record.
  other[0] ^= 1;
  struct Case {
    const char* name;
    std::optional<Digest> expected;
    RecordBytes next;
    std::optional<ChatErrorKind> error;
  };
  // Starts as an acceptable revision 2 and is then damaged past the 86-byte header, so the header
  // fields still read as a proper successor.
  RecordBytes garbage = record(2, seen, 1);
  garbage[100] ^= 1;
  // The last row shows what is accepted: the expected digest is that of the stored record, the
  // revision is 1 + 1 = 2, the previous digest is the same one and the record id is unchanged. It
  // must stay last, because it replaces the stored record that the other rows compare with.
  const std::vector<Case> cases = {
      {"stale expectation", other, record(2, seen, 1), ChatErrorKind::VerificationChanged},
      {"nothing expected", std::nullopt, record(2, seen, 1), ChatErrorKind::VerificationChanged},
      {"revision skipped", seen, record(3, seen, 1), ChatErrorKind::VerificationChanged},
      {"revision repeated", seen, record(1, Digest{}, 1), ChatErrorKind::VerificationChanged},
      {"chain broken", seen, record(2, other, 1), ChatErrorKind::VerificationChanged},
      {"record id changed", seen, record(2, seen, 1, uuid(0x45)), ChatErrorKind::VerificationChanged},
      {"new record damaged", seen, garbage, ChatErrorKind::InvalidKey},
      {"next revision", seen, record(2, seen, 1), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = store_.compare_exchange(scope_, c.expected, c.next);
    if (c.error) {
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error().kind, *c.error);
      EXPECT_EQ(records_->item(kRecordAccount), first) << "the stored record is untouched";
    } else {
      ASSERT_TRUE(written.ok());
      EXPECT_EQ(records_->item(kRecordAccount), c.next);
    }
  }
}

TEST_F(StorageTest, MarkerAndRecordArePaired) {
  const auto rec = record(1, Digest{});
  const auto marker = record_marker(scope_, stored_id);
  // Same scope but another record id, so the two markers differ only in their last 16 bytes.
  const auto other_marker = record_marker(scope_, uuid(0x45));
  struct Case {
    const char* name;
    // An absent value means the item does not exist at all, which differs from the empty record
    // further down: that one exists with zero bytes and is refused as InvalidKey.
    std::optional<RecordBytes> marker, record;
    std::optional<ChatErrorKind> error;  // none: the record is read
  };
  const std::vector<Case> cases = {
      {"record without marker", std::nullopt, rec, ChatErrorKind::Closed},
      {"marker of another record", RecordBytes(other_marker.begin(), other_marker.end()), rec,
       ChatErrorKind::VerificationChanged},
      {"empty record", RecordBytes(marker.begin(), marker.end()), RecordBytes{}, ChatErrorKind::InvalidKey},
      {"record over 16384 bytes", RecordBytes(marker.begin(), marker.end()), RecordBytes(16385, 1),
       ChatErrorKind::InvalidKey},
      {"both", RecordBytes(marker.begin(), marker.end()), rec, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The items are planted directly, since the store would not write such pairs itself. Clearing
    // first keeps an item of the previous case from completing this one.
    records_->items.clear();
    if (c.marker) records_->put(kMarkerAccount, *c.marker);
    if (c.record) records_->put(kRecordAccount, *c.record);
    auto read = store_.read(scope_);
    if (c.error) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().kind, *c.error);
      // After a refused read the record must be exactly what was planted. Only a marker with no
      // record beside it may be removed.
      EXPECT_EQ(records_->item(kRecordAccount), c.record) << "nothing is repaired over a record";
    } else {
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(*read, rec);
    }
  }
}

TEST_F(StorageTest, MarkerLeftAloneByAStoppedFirstWriteIsRepairedByTheNextOperation) {
  struct Stopped {};
  // The hook in the options runs between the insert of the marker and that of the record, so
  // throwing from it leaves the marker alone. This store shares records and lock directory with
  // store_, which must be able to take the lock again after the exception has unwound.
  LocalStore stopping(records_, dir_.path, LocalStoreOptions{{}, [] { throw Stopped{}; }});
  // Carries another record id than the stopped write, so the marker left behind does not fit it.
  // The write can succeed only if that marker is replaced.
  const auto second = record(1, Digest{}, 1, uuid(0x45));
  const std::vector<std::pair<const char*, std::function<void()>>> next_operations = {
      {"read finds nothing",
       [&] {
         auto read = store_.read(scope_);
         ASSERT_TRUE(read.ok());
         EXPECT_FALSE(read->has_value());
         EXPECT_FALSE(records_->item(kMarkerAccount).has_value()) << "the lone marker is gone";
       }},
      {"first write goes through",
       [&] {
         ASSERT_TRUE(store_.compare_exchange(scope_, std::nullopt, second).ok());
         EXPECT_EQ(store_.read(scope_).value(), second);
       }},
  };
  for (const auto& [name, next] : next_operations) {
    SCOPED_TRACE(name);
    // Both operations start from the same half-finished state, as each of them repairs it.
    records_->items.clear();
    // The first write stops dead between its two inserts.
    EXPECT_THROW((void)stopping.compare_exchange(scope_, std::nullopt, record(1, Digest{})), Stopped);
    ASSERT_TRUE(records_->item(kMarkerAccount).has_value());
    ASSERT_FALSE(records_->item(kRecordAccount).has_value());
    next();
  }
}

TEST_F(StorageTest, BindingClosesOnTheFirstMismatchAndStaysClosed) {
  // The store is a member of the fixture, so the pointer gets a deleter that does nothing. A
  // default one would destroy the member a second time.
  auto shared = std::shared_ptr<ProtectedStore>(&store_, [](ProtectedStore*) {});
  // Revision 0 and no digest stand for a record not written yet. The first commit therefore
  // expects nothing in storage and writes revision 1.
  Binding mine(stored_id, shared, 0, scope_, std::nullopt);
  ASSERT_TRUE(mine.check().ok());
  ASSERT_TRUE(mine.commit(ledger_with(0)).ok());
  EXPECT_EQ(mine.revision(), 1u);
  EXPECT_EQ(mine.last_digest(), digest(*records_->item(kRecordAccount)));

  // Another writer, bound to the same record, replaces it.
  Binding theirs = mine.read_snapshot();
  // The snapshot starts from revision 1 and its digest, so this commit is a valid successor. mine
  // is not told and still holds the digest of revision 1.
  ASSERT_TRUE(theirs.commit(ledger_with(1)).ok());
  const auto stored = records_->item(kRecordAccount);

  // Taken before the failing commit, to show that closing mine does not reach bindings copied from
  // it earlier.
  Binding snapshot = mine.read_snapshot();
  auto stale = mine.commit(ledger_with(2));
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().kind, ChatErrorKind::VerificationChanged);
  EXPECT_EQ(records_->item(kRecordAccount), stored) << "the other writer's record stays";
  EXPECT_TRUE(mine.closed());
  EXPECT_FALSE(snapshot.closed()) << "a snapshot taken before has a flag of its own";
  // The mismatch itself is reported once as VerificationChanged. After that each call answers
  // Closed, including a commit whose ledger would otherwise be fine.
  for (auto answer : {mine.check(), mine.check_memory(), mine.commit(ledger_with(1))}) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind, ChatErrorKind::Closed);
  }
}

}  // namespace
}  // namespace velmar::trust::fixture
