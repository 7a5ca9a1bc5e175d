/*
 * Stops the writing of a lifecycle journal at each step in turn and checks what is left in the
 * folder. A first run without a stop records the steps, and their number sets how many stopped
 * runs follow, each in a new folder. Wherever the write ends, a reader must find the complete
 * journal under its published name, or no published journal at all.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "project_layout/crash_points.hpp"
#include "project_layout/layout_fixture.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

LifecycleTransactionJournal journal_for(const fs::path& root) {
  LifecycleTransactionJournal j;
  j.root_path = root.string();
  j.kind = LifecycleTransactionKind::CreateProject;
  j.id = "p";
  j.path = (root / "P -- Project").string();
  j.expected_root_entry_token = std::string(64, 'a');
  j.expected_entry_token = std::string(64, 'b');
  // The new Project lies directly under the root, so parent and root share one token, which the
  // metadata entry repeats.
  j.expected_parent_entry_token = j.expected_root_entry_token;
  j.expected_app_state_revision = std::string(64, 'd');
  j.new_app_state_revision = std::string(64, 'e');
  j.directory_metadata = {{root.string(), j.expected_root_entry_token, {1, 2}, 5, 6}};
  return j;
}

// After a stop at any step the folder is either unstarted (no published
// journal; at most a partial `.preparing`) or holds exactly the journal.
TEST(LifecycleJournalCrash, LeavesAnUnstartedOrAPublishedJournalAtEveryStep) {
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  const fs::path root = tmp / "Velmar";
  const auto journal = journal_for(root);
  const std::string text = serialize_lifecycle_journal(journal).value();
  auto write_into = [&](const fs::path& folder) {
    // The folder is copied because the returned function outlives the parameter; the journal is
    // held by reference and lives as long as the test.
    return [&journal, folder] {
      auto r = write_lifecycle_transaction_journal(folder, journal);
      return r ? std::string() : r.error().text();
    };
  };

  fs::create_directory(tmp / "whole");
  auto whole = test::run_with_crash_point(std::nullopt, write_into(tmp / "whole"));
  ASSERT_EQ(whole.answer, "");
  // Guards the loop below, which would pass without testing anything if no steps were recorded.
  ASSERT_GE(whole.steps.size(), 4u);

  // Stops are counted from 1, so the last value is the final recorded step.
  for (std::size_t n = 1; n <= whole.steps.size(); ++n) {
    const fs::path folder = tmp / ("crash-" + std::to_string(n));
    fs::create_directory(folder);
    auto run = test::run_with_crash_point(n, write_into(folder));
    ASSERT_TRUE(run.crashed) << n;
    const fs::path published = folder / kLifecycleJournalName, preparing = folder / kLifecycleJournalPreparingName;
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_TRUE(e.path() == published || e.path() == preparing) << e.path();
    if (fs::exists(published)) {
      EXPECT_EQ(test::read_file(published), text) << "stopped at " << run.steps.back();
      EXPECT_FALSE(fs::exists(preparing));
      EXPECT_EQ(*parse_lifecycle_journal(test::read_file(published)), journal);
    } else if (fs::exists(preparing)) {
      // The partial file must be a prefix of the full text. An empty file passes, while wrong or
      // surplus bytes fail. Finding neither file is fine too.
      EXPECT_EQ(text.compare(0, fs::file_size(preparing), test::read_file(preparing)), 0);
    }
  }
  std::printf("lifecycle journal write: %zu crash points covered\n", whole.steps.size());
}

}  // namespace
}  // namespace velmar::project_layout
