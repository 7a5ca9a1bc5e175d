// Backups end to end on real files: the archive opens with the system's
// unzip, failures and cancellation leave nothing behind, and the progress
// events follow the stages.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <utility>
#include <random>

#include "backup/backup_control.hpp"
#include "backup/backup_engine.hpp"
#include "backup/backup_world.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using backup::BackupStage;

// Real files are put under a source folder, backed up into a second folder, and the result is
// judged by the receipt, the progress events and the system's zip tools. A hook called at named
// file system steps lets a test act in the middle of a running backup: grow a source, cancel,
// start a second backup or damage the temporary archive. The order these tests rely on is
// authorise, inspect, archive, validate, then rename the temporary to its final name. The hook and
// the record of the running backup are shared state outside any one call, which is how
// cancel_backup works without a handle.
std::string random_bytes(std::size_t n, unsigned seed = 7) {
  // The standard fixes this generator's sequence, so a seed gives the same bytes on every run.
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

void append(const fs::path& p, std::string_view bytes) {
  // The stream closes when the function returns, so the new bytes are in the file before the hook
  // lets the pending read go on.
  std::ofstream out(p, std::ios::binary | std::ios::app);
  out << bytes;
}

TEST_F(BackupWorld, TenDocumentsOpenWithUnzipAndHoldTheirConversations) {
  std::vector<fs::path> docs;
  for (int i = 0; i < 10; ++i) docs.push_back(make_document("doc" + std::to_string(i), i % 3));
  auto receipt = run(docs);
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  const fs::path zip = backups / "Velmar Backup test.zip";
  EXPECT_EQ(receipt->destination, zip.string());
  EXPECT_TRUE(unzip_test_passes(zip));
  const auto names = archive_names(zip);
  // Ten documents, their markers and 0+1+2+0+1+2+0+1+2+0 conversations, the
  // chosen files first.
  ASSERT_EQ(names.size(), 10u + 10u + 9u);
  // The count is of archive entries, 29 here, and not of the 10 chosen paths.
  EXPECT_EQ(receipt->file_count, names.size());
  EXPECT_EQ(receipt->skipped_count, 0u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(names[i], "doc" + std::to_string(i) + ".md");
  // doc0 has 0 % 3 = 0 conversations, so its marker stands alone at index 10. doc1 has one, which
  // comes before its marker.
  EXPECT_EQ(names[10], "doc0/" + std::string(resource_files::kMarkerName));
  EXPECT_EQ(names[11], "doc1/Conversations/chat0.md");
  EXPECT_EQ(names[12], "doc1/" + std::string(resource_files::kMarkerName));
  EXPECT_TRUE(temporaries(backups).empty());
  EXPECT_EQ(events.back().stage, BackupStage::Completed);
  // Entries carry the fixed date and a 0644 regular-file mode.
  const std::string listing = shell_output("zipinfo " + quoted(zip));
  EXPECT_NE(listing.find("-rw-r--r--"), std::string::npos) << listing;
  // 1 January 1980 is the earliest date a ZIP entry's DOS time can hold.
  EXPECT_NE(listing.find("80-Jan-01 00:00"), std::string::npos) << listing;
}

TEST_F(BackupWorld, OneEmptyFileGivesSevenEvents) {
  write_file(root / "empty.txt", "");
  auto receipt = run({root / "empty.txt"});
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  std::vector<std::string> seen;
  // Comparing the dumped text pins the order of the keys as well, and that byte counts are strings
  // while file counts are numbers.
  for (const auto& e : events)
    seen.push_back(to_json(e).dump());
  // Inspecting and archiving each report a start and one finished file, the other three stages
  // report once: 2 + 2 + 1 + 1 + 1 = 7. An empty file adds no event for bytes.
  const std::vector<std::string> expected = {
      R"({"stage":"inspecting","filesCompleted":0,"filesTotal":1,"bytesCompleted":"0","bytesTotal":"0"})",
      R"({"stage":"inspecting","filesCompleted":1,"filesTotal":1,"bytesCompleted":"0","bytesTotal":"0"})",
      R"({"stage":"archiving","filesCompleted":0,"filesTotal":1,"bytesCompleted":"0","bytesTotal":"0"})",
      R"({"stage":"archiving","filesCompleted":1,"filesTotal":1,"bytesCompleted":"0","bytesTotal":"0"})",
      R"({"stage":"validating","filesCompleted":1,"filesTotal":1,"bytesCompleted":"0","bytesTotal":"0"})",
      R"({"stage":"publishing","filesCompleted":1,"filesTotal":1,"bytesCompleted":"0","bytesTotal":"0"})",
      R"({"stage":"completed","filesCompleted":1,"filesTotal":1,"bytesCompleted":"0","bytesTotal":"0"})",
  };
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(unzip_test_passes(backups / "Velmar Backup test.zip"));
}

TEST_F(BackupWorld, LargeEntriesRoundTripStoredAndDeflated) {
  // Random bytes do not shrink under deflate while a run of one letter does, so the two entries
  // lead to both storage methods.
  const std::string noise = random_bytes(1 << 20);
  const std::string text(1 << 20, 'a');
  write_file(root / "noise.bin", noise);
  write_file(root / "text.txt", text);
  auto receipt = run({root / "noise.bin", root / "text.txt"});
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  const fs::path zip = backups / "Velmar Backup test.zip";
  EXPECT_TRUE(unzip_test_passes(zip));
  // unzip -p writes the bare contents to its output, so this compares every byte, zeros and line
  // feeds included.
  EXPECT_EQ(shell_output("unzip -p " + quoted(zip) + " noise.bin"), noise);
  const std::string verbose = shell_output("zipinfo -v " + quoted(zip));
  // The run of spaces is the column padding of zipinfo -v and has to match exactly.
  EXPECT_NE(verbose.find("compression method:                             none (stored)"), std::string::npos);
  EXPECT_NE(verbose.find("compression method:                             deflated"), std::string::npos);
  // Counted before compression: two files of 1 << 20 bytes make 2097152.
  EXPECT_EQ(receipt->uncompressed_bytes, 2u << 20);
}

// A file that grows while it is read is read again; growing again leaves
// it out, and the rest of the backup goes on.
TEST_F(BackupWorld, FileGrownDuringTheReadIsRetriedThenSkipped) {
  for (int grow_times : {1, 2}) {
    SCOPED_TRACE(grow_times);
    // The archive of the previous pass must go, since a backup refuses a destination that exists.
    // On the first pass there is nothing to remove, which is no error.
    fs::remove(backups / "Velmar Backup test.zip");
    write_file(root / "steady.txt", "steady\n");
    write_file(root / "growing.txt", "start\n");
    int reads = 0;
    int grown = 0;
    set_fs_step_hook([&](std::string_view step) {
      // Reads 1-2 take steady.txt (data, end); each reading of growing.txt
      // takes two more. Grow it before the first read of each reading.
      if (step == "Read backup source" && (++reads == 3 || reads == 5) && grown < grow_times) {
        append(root / "growing.txt", "more\n");
        ++grown;
      }
      // Returning 0 lets the step go ahead as usual.
      return 0;
    });
    auto receipt = run({root / "steady.txt", root / "growing.txt"});
    // The hook refers to reads and grown, which end with this pass of the loop, so it is removed
    // before they do.
    set_fs_step_hook({});
    ASSERT_TRUE(receipt.ok()) << receipt.error().text();
    // Proves that the hook fired as planned; otherwise a renamed step or a changed number of reads
    // could go unnoticed.
    EXPECT_EQ(grown, grow_times);
    const fs::path zip = backups / "Velmar Backup test.zip";
    EXPECT_TRUE(unzip_test_passes(zip));
    if (grow_times == 1) {
      EXPECT_EQ(receipt->skipped_count, 0u);
      EXPECT_EQ(archive_names(zip), (std::vector<std::string>{"steady.txt", "growing.txt"}));
      // Both lines are there, so the entry comes whole from the second reading, not from the size
      // first seen.
      EXPECT_EQ(shell_output("unzip -p " + quoted(zip) + " growing.txt"), "start\nmore\n");
    } else {
      EXPECT_EQ(receipt->skipped_count, 1u);
      EXPECT_EQ(archive_names(zip), (std::vector<std::string>{"steady.txt"}));
    }
  }
}

TEST_F(BackupWorld, CancelLeavesNoFileAndFreesTheRegistry) {
  // With no backup running there is nothing to cancel, and the answer is false.
  EXPECT_FALSE(backup::cancel_backup());
  write_file(root / "a.txt", random_bytes(300000));
  bool asked = false;
  set_fs_step_hook([&](std::string_view step) {
    // asked keeps the answer of cancel_backup: true means a running backup accepted the request,
    // after which it is not asked again.
    if (step == "Read backup source" && !asked) asked = backup::cancel_backup();
    return 0;
  });
  auto receipt = run({root / "a.txt"});
  set_fs_step_hook({});
  ASSERT_FALSE(receipt.ok());
  EXPECT_TRUE(asked);
  EXPECT_EQ(receipt.error().code, NativeError::Code::Cancelled);
  EXPECT_FALSE(fs::exists(backups / "Velmar Backup test.zip"));
  EXPECT_TRUE(temporaries(backups).empty());
  EXPECT_FALSE(backup::cancel_backup());
  // The same destination is used again, so the cancelled run holds neither the name nor the single
  // place for a running backup.
  EXPECT_TRUE(run({root / "a.txt"}).ok());
}

TEST_F(BackupWorld, CancelAfterPublicationBeganIsRefused) {
  write_file(root / "a.txt", "a");
  // Optional, so that a hook that never fired can be told from a refusal: an empty value does not
  // equal false in the check below.
  std::optional<bool> answer;
  set_fs_step_hook([&](std::string_view step) {
    // This step gives the archive its final name. A cancel accepted here would report a cancelled
    // backup whose file appears all the same.
    if (step == "Rename without replacement") answer = backup::cancel_backup();
    return 0;
  });
  auto receipt = run({root / "a.txt"});
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  EXPECT_EQ(answer, false);
  EXPECT_TRUE(fs::exists(backups / "Velmar Backup test.zip"));
}

TEST_F(BackupWorld, SecondBackupWhileOneRunsIsBusy) {
  write_file(root / "a.txt", "a");
  std::optional<NativeError> second;
  set_fs_step_hook([&](std::string_view step) {
    if (step == "Read backup source" && !second) {
      // The inner call has to be refused before it reads a source. At that step the hook would
      // find second still empty and start yet another backup.
      auto r = run({root / "a.txt"}, "other.zip");
      second = r.ok() ? NativeError::invalid("ran") : r.error();
    }
    return 0;
  });
  auto receipt = run({root / "a.txt"});
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->code, NativeError::Code::Busy);
  EXPECT_EQ(second->operation, "Backup");
}

// The archive is read back before it gets its name: a damaged archive
// fails the backup and nothing is published.
TEST_F(BackupWorld, DamagedArchiveIsNeverPublished) {
  write_file(root / "a.txt", std::string(5000, 'x'));
  set_fs_step_hook([&](std::string_view step) {
    // At this step the archive has been written to its temporary but not yet read back, so damage
    // done here is for the validation to find.
    if (step != "Sync backup") return 0;
    for (const auto& name : temporaries(backups)) {
      // Flip a byte of the compressed data, after the local header.
      std::fstream f(backups / name, std::ios::in | std::ios::out | std::ios::binary);
      // The offset is 58. 30 is the fixed part of a ZIP local header and 5 the length of "a.txt",
      // so a source name of another length needs another sum.
      f.seekp(30 + 5 + 20 + 3);
      f.put('\x5a');
    }
    return 0;
  });
  auto receipt = run({root / "a.txt"});
  ASSERT_FALSE(receipt.ok());
  // The operation shows that the read-back found the damage, not the sync during which it was
  // done.
  EXPECT_EQ(receipt.error().operation, "Validate completed backup");
  EXPECT_FALSE(fs::exists(backups / "Velmar Backup test.zip"));
  EXPECT_TRUE(temporaries(backups).empty());
}

TEST_F(BackupWorld, StaleTemporariesOfDeadWritersAreSwept) {
  // The child ends at once and is reaped, which leaves a process number that was real but has no
  // process. Without the wait it would remain as a zombie, and its number would still count as in
  // use.
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream buffers the child copied from the test program, which
  // could otherwise print its output twice.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = ".velmar-backup-" + std::to_string(child) + "-1-2.tmp";
  // The parent process is alive and is not this process, whose own leftovers are swept.
  const std::string live = ".velmar-backup-" + std::to_string(::getppid()) + "-1-2.tmp";
  // Besides the live writer's file, these names miss the pattern: a number is lacking, the process
  // is not a number, it is 0, or it is 4294967296. The last is 2^32, which would become 0 if cut
  // to 32 bits.
  const std::vector<std::string> kept = {live, ".velmar-backup-" + std::to_string(child) + "-1.tmp",
                                         ".velmar-backup-x-1-2.tmp", ".velmar-backup-0-1-2.tmp",
                                         ".velmar-backup-4294967296-1-2.tmp"};
  write_file(backups / dead, "old");
  for (const auto& name : kept) write_file(backups / name, "keep");
  // The name fits and its writer is dead, but it is a folder, and the sweep leaves folders alone.
  const std::string dead_folder = ".velmar-backup-" + std::to_string(child) + "-3-4.tmp";
  fs::create_directory(backups / dead_folder);
  write_file(root / "a.txt", "a");
  ASSERT_TRUE(run({root / "a.txt"}).ok());
  EXPECT_FALSE(fs::exists(backups / dead));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(backups / name)) << name;
  EXPECT_TRUE(fs::is_directory(backups / dead_folder));
}

TEST_F(BackupWorld, RefusalsLeaveNothing) {
  write_file(root / "a.txt", "a");
  fs::create_directories(root / "sub");
  write_file(world.outside() / "o.txt", "o");
  write_file(backups / "taken.zip", "x");
  struct Case {
    std::vector<fs::path> files;
    std::string destination;
    NativeError::Code code;
    // Empty where the code alone is checked.
    std::string message;
  };
  // The missing file is no error in itself: it is dropped, and the backup then fails because
  // nothing is left.
  const std::vector<Case> cases = {
      {{}, "b.zip", NativeError::Code::InvalidArgument, "No files were selected for backup"},
      {{root / "a.txt"}, "taken.zip", NativeError::Code::AlreadyExists, ""},
      {{root / "a.txt", root / "a.txt"}, "b.zip", NativeError::Code::InvalidArgument,
       "Backup contains a duplicate source: " + (root / "a.txt").string()},
      {{root / "sub"}, "b.zip", NativeError::Code::InvalidArgument,
       "Backup source is not a regular file: " + (root / "sub").string()},
      {{root / "gone.txt"}, "b.zip", NativeError::Code::InvalidArgument,
       "Nothing left to back up: every selected file moved or was deleted"},
      {{world.outside() / "o.txt"}, "b.zip", NativeError::Code::AccessDenied, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + c.destination);
    auto r = run(c.files, c.destination);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code) << r.error().text();
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message, c.message);
    }
    EXPECT_FALSE(fs::exists(backups / "b.zip"));
    EXPECT_TRUE(temporaries(backups).empty());
  }
  // Too many paths are refused before any of them is looked at.
  std::vector<std::string> many(backup::kMaxBackupFiles + 1, (root / "a.txt").string());
  auto over = backup::backup_authorized(ctx.states(), many, (backups / "b.zip").string(), {});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().limit, "backups are limited to 100000 files");
  // A destination outside every backup grant.
  std::vector<std::string> one = {(root / "a.txt").string()};
  // Files under root may be read for a backup, but that gives no right to write an archive there.
  auto r = backup::backup_authorized(ctx.states(), one, (root / "b.zip").string(), {});
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(fs::exists(root / "b.zip"));
}

// The read-back check once refused every name that is not plain ASCII.
TEST_F(BackupWorld, NonAsciiNamesAreBackedUp) {
  // The two escaped bytes are one accented letter in UTF-8. It occurs in the document's name and
  // in that of its folder.
  const fs::path doc = make_document("caf\xC3\xA9", 1);
  auto receipt = run({doc});
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  // The document, its marker and one conversation.
  EXPECT_EQ(receipt->file_count, 3u);
  EXPECT_TRUE(unzip_test_passes(backups / "Velmar Backup test.zip"));
}

TEST_F(BackupWorld, MissingChosenFilesAreDroppedTheRestIsBackedUp) {
  write_file(root / "a.txt", "a");
  auto receipt = run({root / "gone.txt", root / "a.txt"});
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  EXPECT_EQ(receipt->file_count, 1u);
  // A file already missing when the backup is asked for is dropped without being counted as
  // skipped; one that vanishes after the start is counted, as the next test shows.
  EXPECT_EQ(receipt->skipped_count, 0u);
}

// What happens once the command has started: the first event comes after
// every path was authorised and before any is inspected.
TEST_F(BackupWorld, ChangesAfterTheStartAreCountedOrEndTheBackup) {
  write_file(root / "a.txt", "a");
  write_file(root / "b.txt", "b");
  const auto at_first_event = [](std::function<void()> act) {
    // done belongs to the lambda, hence mutable, so each sink made here acts once of its own.
    // exchange sets it before act runs and returns the old value, false on the first event.
    return [act, done = false](const backup::BackupProgress&) mutable {
      if (!std::exchange(done, true)) act();
    };
  };
  const auto run_with = [&](const std::vector<fs::path>& files, backup::ProgressSink sink) {
    std::vector<std::string> texts;
    for (const auto& f : files) texts.push_back(f.string());
    return backup::backup_authorized(ctx.states(), texts, (backups / "c.zip").string(), std::move(sink));
  };

  // A file that vanished after authorisation is left out and counted.
  auto vanished = run_with({root / "a.txt", root / "b.txt"}, at_first_event([&] { fs::remove(root / "b.txt"); }));
  ASSERT_TRUE(vanished.ok()) << vanished.error().text();
  EXPECT_EQ(vanished->file_count, 1u);
  EXPECT_EQ(vanished->skipped_count, 1u);
  EXPECT_EQ(archive_names(backups / "c.zip"), std::vector<std::string>{"a.txt"});
  // Clears the name, so that the later checks for a missing c.zip say something about their own
  // runs.
  fs::remove(backups / "c.zip");

  // Cancelled while inspecting: nothing is written.
  auto cancelled = run_with({root / "a.txt"}, at_first_event([] { EXPECT_TRUE(backup::cancel_backup()); }));
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().code, NativeError::Code::Cancelled);
  EXPECT_FALSE(fs::exists(backups / "c.zip"));
  EXPECT_TRUE(temporaries(backups).empty());

  // More than 100 GiB is refused from the sizes alone, before any byte is read.
  {
    // resize_file needs an existing file, so an empty one is made first.
    std::ofstream(root / "huge.bin").close();
    fs::resize_file(root / "huge.bin", backup::kMaxBackupBytes + 1);  // sparse: nothing to read
  }
  auto huge = run_with({root / "a.txt", root / "huge.bin"}, {});
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().code, NativeError::Code::LimitReached);
  // 100 × 2^30 = 107374182400. huge.bin alone is one byte over.
  EXPECT_EQ(huge.error().limit, "backups are limited to 107374182400 uncompressed bytes");
  EXPECT_FALSE(fs::exists(backups / "c.zip"));
  EXPECT_TRUE(temporaries(backups).empty());
}

// Backups run one at a time, so a temporary of this very process is a
// leftover of an earlier one.
TEST_F(BackupWorld, OwnLeftoverTemporaryIsSwept) {
  // This process is alive, so a test for a living writer would keep the file; its own number has
  // to be treated apart.
  const std::string own = ".velmar-backup-" + std::to_string(::getpid()) + "-1-2.tmp";
  write_file(backups / own, "old");
  write_file(root / "a.txt", "a");
  ASSERT_TRUE(run({root / "a.txt"}).ok());
  // Empty means that the old leftover and the temporary of this run are both gone.
  EXPECT_TRUE(temporaries(backups).empty());
}

}  // namespace
}  // namespace velmar::test
