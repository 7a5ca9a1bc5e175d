// Organize run once in a child under strace, with another program's
// unwritten data on the same file system. The flushes that go on while the
// library is checked and copied (the write-out of that file system begun
// before the copy, the copy's own, which begins after the old app state
// beside the copy is written) and the journal's with the folder for
// documents' former bytes, made only after the copy's has ended, all end
// before the sentinel that lets recovery put the copy back is set on the
// library: a power cut never leaves a sentinel over a copy or a journal
// that is not on the device. The copy's flush and the library's are made on
// descriptors opened before the writes they answer for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "organize/mutation_sentinel.hpp"
#include "organize/organize_driver.hpp"
#include "organize/organize_fixture.hpp"
#include "organize/organize_journal.hpp"
#include "organize/recovery_copy.hpp"
#include "support/durability_trace.hpp"
#include "support/traced_flushes.hpp"
#include "support/temp_dir.hpp"

namespace velmar::organize {
namespace {

using velmar::test::first_flush;
using velmar::test::first_line;
using velmar::test::opened_at;

constexpr const char* kWorldVariable = "VELMAR_FLUSH_ORDER_WORLD";
constexpr const char* kRollbackWorldVariable = "VELMAR_FLUSH_ORDER_ROLLBACK_WORLD";

TEST(OrganizeFlushOrder, TracedOrganize) {
  const char* dir = std::getenv(kWorldVariable);
  if (!dir) GTEST_SKIP() << "runs only inside the flush-order check below";
  test::OrganizeWorld w{dir};
  // Another program's unwritten data on the same file system, which the
  // flushes write out too: they end well after the checks would.
  test::write_file(w.base.parent_path() / "busy.bin", std::string(64u << 20, 'x'));
  EXPECT_EQ(w.run(w.request()), "");
}

TEST(OrganizeFlushOrder, TheCopyAndTheJournalAreOnTheDeviceBeforeTheSentinelIsSet) {
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  velmar::test::TempDir tmp;
  const test::OrganizeWorld w{tmp.path() / "world"};
  std::string why_not;
  const auto lines = velmar::test::trace_this_program("OrganizeFlushOrder.TracedOrganize",
                                                      {{kWorldVariable, (tmp.path() / "world").string()}},
                                                      tmp.path() / "record", why_not,
                                                      "syncfs,fsync,fsetxattr,write,openat,fcntl,mkdirat");
  ASSERT_EQ(why_not, "");
  const auto sentinel = first_line(lines, "fsetxattr", kSentinelPrefix);
  const auto state_written = first_line(lines, "write", std::string(kAppStateCopyName) + ">");
  ASSERT_TRUE(sentinel && state_written) << lines.size() << " lines recorded";

  // The copy is flushed as its recovery folder, the write-out as the folder
  // beside the library.
  const std::string recovery_prefix = "Organize Recovery ";
  const auto copy_flush = first_flush(lines, "syncfs", {recovery_prefix});
  const auto write_out = first_flush(lines, "syncfs", {w.base.string() + ">"});
  ASSERT_TRUE(copy_flush && copy_flush->ended) << "no flush of the recovery copy recorded";
  ASSERT_TRUE(write_out && write_out->ended) << "no write-out of the file system beside the library recorded";
  EXPECT_LT(*state_written, copy_flush->began) << lines[*state_written] << "\n" << lines[copy_flush->began];
  EXPECT_LT(*copy_flush->ended, *sentinel) << lines[*copy_flush->ended] << "\n" << lines[*sentinel];
  EXPECT_LT(*write_out->ended, *sentinel) << lines[*write_out->ended] << "\n" << lines[*sentinel];

  // The copy's flush and the library's answer for every write they cover:
  // each is made on a descriptor opened before the first of those writes.
  const auto copy_written = first_line(lines, "write", recovery_prefix);
  const auto copy_flush_opened = opened_at(lines, copy_flush->began, "syncfs");
  ASSERT_TRUE(copy_written && copy_flush_opened) << lines[copy_flush->began];
  EXPECT_LT(*copy_flush_opened, *copy_written) << lines[*copy_flush_opened] << "\n" << lines[*copy_written];
  std::optional<std::size_t> library_flush, first_change;
  for (std::size_t i = *sentinel; i < lines.size(); ++i) {
    const bool changes = lines[i].find(" mkdirat(") != std::string::npos || lines[i].find(" write(") != std::string::npos;
    if (!first_change && changes) first_change = i;
    if (!library_flush && lines[i].find(" syncfs(") != std::string::npos &&
        lines[i].find("<" + w.root.string() + ">") != std::string::npos)
      library_flush = i;
  }
  ASSERT_TRUE(library_flush && first_change) << "no change of the library and its flush recorded";
  const auto library_flush_opened = opened_at(lines, *library_flush, "syncfs");
  ASSERT_TRUE(library_flush_opened) << lines[*library_flush];
  EXPECT_LT(*library_flush_opened, *first_change) << lines[*library_flush_opened] << "\n" << lines[*first_change];

  // The folder for documents' former bytes, made before the journal, is
  // flushed with it.
  const auto originals = first_flush(lines, "fsync", {"/" + std::string(project_layout::kDocumentOriginalsName) + ">"});
  ASSERT_TRUE(originals && originals->ended) << "no flush of the folder for documents' former bytes recorded";
  EXPECT_LT(*copy_flush->ended, originals->began) << lines[*copy_flush->ended] << "\n" << lines[originals->began];
  EXPECT_LT(*originals->ended, *sentinel) << lines[*originals->ended] << "\n" << lines[*sentinel];

  // Each journal file is written, then flushed with its folder once the
  // copy's flush has ended, and both are on the device before the sentinel.
  struct Journal {
    const char* name;
    std::string folder_shown;  // the start of the folder's name
  };
  for (const Journal& j :
       {Journal{kRecoveryJournalName, recovery_prefix}, Journal{kTransactionJournalName, ".velmar-organize-transaction-"}}) {
    SCOPED_TRACE(j.name);
    const auto written = first_line(lines, "write", std::string(j.name) + ">");
    const auto file_flush = first_flush(lines, "fsync", {std::string(j.name) + ">"});
    ASSERT_TRUE(written && file_flush && file_flush->ended);
    // Its folder's descriptor is shown ending with the folder's own name.
    std::optional<std::size_t> folder_flushed;
    for (std::size_t i = *file_flush->ended; !folder_flushed && i < lines.size(); ++i)
      if (lines[i].find(" fsync(") != std::string::npos && lines[i].find(j.folder_shown) != std::string::npos &&
          lines[i].find("/", lines[i].find(j.folder_shown)) == std::string::npos)
        folder_flushed = i;
    ASSERT_TRUE(folder_flushed) << "the journal's folder is never flushed after the journal";
    EXPECT_LT(*written, file_flush->began) << lines[*written] << "\n" << lines[file_flush->began];
    EXPECT_LT(*copy_flush->ended, file_flush->began) << lines[*copy_flush->ended] << "\n" << lines[file_flush->began];
    EXPECT_LT(*file_flush->ended, *sentinel) << lines[*file_flush->ended] << "\n" << lines[*sentinel];
    EXPECT_LT(*folder_flushed, *sentinel) << lines[*folder_flushed] << "\n" << lines[*sentinel];
  }
  // The folders' entries, beside the library, after the last journal.
  const auto last_journal = first_flush(lines, "fsync", {std::string(kTransactionJournalName) + ">"});
  ASSERT_TRUE(last_journal && last_journal->ended);
  std::optional<std::size_t> beside_flushed;
  for (std::size_t i = *last_journal->ended; !beside_flushed && i < lines.size(); ++i)
    if (lines[i].find(" fsync(") != std::string::npos && lines[i].find("<" + w.base.string() + ">") != std::string::npos)
      beside_flushed = i;
  ASSERT_TRUE(beside_flushed) << "the folder beside the library is never flushed after the journals";
  EXPECT_LT(*beside_flushed, *sentinel) << lines[*beside_flushed] << "\n" << lines[*sentinel];
}

// The app state changes once the library's changes have begun, so the
// commit's precondition fails and the organize is rolled back in place.
TEST(OrganizeFlushOrder, TracedRollback) {
  const char* dir = std::getenv(kRollbackWorldVariable);
  if (!dir) GTEST_SKIP() << "runs only inside the rollback flush check below";
  test::OrganizeWorld w{dir};
  const std::string answer = w.run(w.request(), [&](std::string_view phase) {
    if (phase == kMutationStarted) test::write_file(w.app_state, R"({"layout":"someone else"})");
  });
  EXPECT_NE(answer.find("The filesystem changes were rolled back"), std::string::npos) << answer;
}

// A write-back error that another flush of the file system took in first
// is answered only to descriptors opened before it: the mutation's flush of
// the library and the rollback's are each made on one opened before the
// library's first change.
TEST(OrganizeFlushOrder, TheLibrarysFlushesInARollbackAnswerForEveryChange) {
  if (std::system("strace -f -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  velmar::test::TempDir tmp;
  const test::OrganizeWorld w{tmp.path() / "world"};
  std::string why_not;
  const auto lines = velmar::test::trace_this_program("OrganizeFlushOrder.TracedRollback",
                                                      {{kRollbackWorldVariable, (tmp.path() / "world").string()}},
                                                      tmp.path() / "record", why_not,
                                                      "syncfs,fsetxattr,write,openat,fcntl,mkdirat,renameat2");
  ASSERT_EQ(why_not, "");
  const auto sentinel = first_line(lines, "fsetxattr", kSentinelPrefix);
  ASSERT_TRUE(sentinel) << lines.size() << " lines recorded";
  std::optional<std::size_t> first_change;
  std::size_t flushes = 0;
  for (std::size_t i = *sentinel; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool changes = line.find(" mkdirat(") != std::string::npos || line.find(" write(") != std::string::npos ||
                         line.find(" renameat2(") != std::string::npos;
    if (!first_change && changes) first_change = i;
    if (line.find(" syncfs(") == std::string::npos || line.find("<" + w.root.string() + ">") == std::string::npos)
      continue;
    ++flushes;
    ASSERT_TRUE(first_change) << "a flush of the library before its first change: " << line;
    const auto opened = opened_at(lines, i, "syncfs");
    ASSERT_TRUE(opened) << "no open found for " << line;
    EXPECT_LT(*opened, *first_change) << lines[*opened] << "\n" << lines[*first_change] << "\n" << line;
  }
  // The mutation's own, then one with the sentinel still set and one after.
  EXPECT_EQ(flushes, 3u);
}

}  // namespace
}  // namespace velmar::organize
