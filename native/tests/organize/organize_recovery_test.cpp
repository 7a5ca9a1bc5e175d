// Recovery of an interrupted organize migration: the exchange with the
// verified copy (and the watchers told), a committed migration whose
// sentinel was left, an app state that matches neither side, and journals
// that do not bind to this root exactly, and entries of the user's that
// happen to carry the transaction prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fs/fs_step.hpp"
#include "organize/organize_fixture.hpp"
#include "organize/organize_journal.hpp"
#include "organize/organize_recovery.hpp"
#include "project_layout/layout_gate.hpp"
#include "support/temp_dir.hpp"

namespace velmar::organize {
namespace {

namespace fs = std::filesystem;
using test::OrganizeWorld;
using test::read_file;
using test::write_file;

// Organizes in a child that stops dead at the first step named `step`.
void organize_stopped_at(const OrganizeWorld& w, const std::string& step) {
  const OrganizeRequest request = w.request();
  pid_t pid = ::fork();
  if (pid == 0) {
    set_fs_step_hook([&](std::string_view at) {
      if (at == step) ::_exit(86);
      return 0;
    });
    w.run(request);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 86) << "never reached " << step;
}

std::string recover(const OrganizeWorld& w) {
  auto r = project_layout::recover_pending_layout_transactions(w.root, w.app_state);
  return r ? std::string() : r.error().text();
}

class OrganizeRecovery : public ::testing::Test {
 protected:
  void TearDown() override { set_library_restored_listener({}); }
  fs::path journal() const { return w.beside(".velmar-organize-transaction-").at(0) / "organize-transaction-journal.json"; }

  velmar::test::TempDir tmp;
  OrganizeWorld w{tmp.path()};
};

TEST_F(OrganizeRecovery, AnInterruptedMigrationIsExchangedWithItsCopyAndTheWatchersAreTold) {
  const auto before_tree = w.tree();
  const auto before_manifest = w.manifest();
  organize_stopped_at(w, "Create layout marker");
  ASSERT_EQ(w.sentinels().size(), 1u);
  std::vector<fs::path> restored;
  set_library_restored_listener([&](const fs::path& root) { restored.push_back(root); });
  EXPECT_EQ(recover(w), "");
  EXPECT_EQ(restored, std::vector<fs::path>{w.root});
  EXPECT_EQ(w.tree(), before_tree);
  EXPECT_EQ(w.manifest(), before_manifest);
  EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
  // The interrupted library is kept, sentinel and all, beside the old state.
  const fs::path kept = w.recovery_folders().at(0) / "Velmar";
  EXPECT_EQ(OrganizeWorld::sentinels_of(kept).size(), 1u);
  EXPECT_EQ(read_file(w.recovery_folders().at(0) / "appstate.before-organize.json"), test::kOldState);
  // A second pass finds nothing to do.
  EXPECT_EQ(recover(w), "");
  EXPECT_EQ(restored.size(), 1u);
}

TEST_F(OrganizeRecovery, ACommittedMigrationOnlyLosesItsSentinelAndPrivateFolder) {
  organize_stopped_at(w, "Remove organize mutation sentinel");
  ASSERT_EQ(read_file(w.app_state), test::kNewState);
  const auto organized = w.tree();
  EXPECT_EQ(recover(w), "");
  EXPECT_EQ(w.tree(), organized);
  EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
}

TEST_F(OrganizeRecovery, AnAppStateOfNeitherSideIsRefusedAndNothingChanges) {
  organize_stopped_at(w, "Create layout marker");
  write_file(w.app_state, R"({"layout":"third"})");
  const auto stopped = w.tree();
  EXPECT_NE(recover(w).find("appstate.json matches neither the pre-organize nor committed revision (current " +
                            revision_for_bytes(R"({"layout":"third"})") + ")"),
            std::string::npos);
  EXPECT_EQ(w.tree(), stopped);
  EXPECT_EQ(w.sentinels().size(), 1u);
}

TEST_F(OrganizeRecovery, AJournalThatDoesNotBindExactlyIsRefusedBeforeAnything) {
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    const char* expected;
  };
  const Case cases[] = {
      {"OtherRoot", [](Json& j) { j["rootPath"] = "/elsewhere/Velmar"; },
       "the organize transaction journal does not bind to this exact root and state transition"},
      {"ExtraKey", [](Json& j) { j["extra"] = 1; }, "the organize transaction journal is malformed: unknown field `extra`"},
      {"SchemaAsText", [](Json& j) { j["schemaVersion"] = "3"; }, "the organize transaction journal is malformed"},
      {"OldSchema", [](Json& j) { j["schemaVersion"] = 2; }, "unsupported schema or state"},
      {"RemapsLie", [](Json& j) { j["remaps"] = Json::array(); },
       "the organize transaction remap summary does not match its Group moves"},
      {"UnknownProject", [](Json& j) { j["groups"][0]["projectId"] = "nowhere"; },
       "an organize Group names an unknown destination Project"},
      {"TooManyProjects",
       [](Json& j) {
         j["projects"] = Json::array();
         for (int i = 0; i <= 100000; ++i) j["projects"].push_back({{"projectId", "p"}, {"folderPath", "/x"}});
       },
       "organize transactions are limited to 100000 items"},
      {"CopyElsewhere", [](Json& j) { j["recoveryPath"] = "/tmp/Velmar"; j["recoveryLibraryPath"] = "/tmp/Velmar/Velmar"; },
       "the organize recovery copy is not the transaction's exact generated sibling"},
  };
  organize_stopped_at(w, "Create layout marker");
  const std::string original = read_file(journal());
  const auto stopped = w.tree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json edited = Json::parse(original);
    c.edit(edited);
    fs::permissions(journal(), fs::perms::owner_read | fs::perms::owner_write);
    write_file(journal(), edited.dump(2));
    EXPECT_NE(recover(w).find(c.expected), std::string::npos) << recover(w);
    EXPECT_EQ(w.tree(), stopped);
  }
  write_file(journal(), original);
  EXPECT_EQ(recover(w), "");
}

TEST_F(OrganizeRecovery, ACopyChangedSinceTheMigrationBeganIsNeverExchanged) {
  organize_stopped_at(w, "Create layout marker");
  write_file(w.recovery_folders().at(0) / "Velmar/loose.md", "# edited in the copy\n");
  const auto stopped = w.tree();
  EXPECT_NE(recover(w).find("the verified pre-organize library copy no longer matches its journal"), std::string::npos);
  EXPECT_EQ(w.tree(), stopped);
}

TEST_F(OrganizeRecovery, ACopyOpenToOthersIsRefused) {
  organize_stopped_at(w, "Create layout marker");
  fs::permissions(w.recovery_folders().at(0), fs::perms::group_read, fs::perm_options::add);
  EXPECT_NE(recover(w).find("the organize recovery copy is not private to the current user"), std::string::npos);
}

// Only a private folder holding a journal, or left empty before its journal
// was written, is an organize transaction; anything else under the prefix
// is the user's, stays as it is, and never stops the pass.
TEST_F(OrganizeRecovery, EntriesOfTheUsersUnderTheTransactionPrefixAreLeftAloneAndNeverBlockTheRoot) {
  const auto before_tree = w.tree();
  organize_stopped_at(w, "Create layout marker");
  const std::string prefix = organize_transaction_prefix(w.root);
  const fs::path file = w.base / (prefix + "0-a-file"), full = w.base / (prefix + "0-a-folder"),
                 open = w.base / (prefix + "~-open"), link = w.base / (prefix + "~-link"),
                 empty = w.base / (prefix + "5-empty"), named = w.base / (prefix + "~-named");
  write_file(file, "mine");
  fs::create_directory(full);
  ::chmod(full.c_str(), 0700);
  write_file(full / "note.md", "# mine\n");
  fs::create_directory(open);
  ::chmod(open.c_str(), 0755);
  fs::create_symlink(w.root, link);
  // A file of the user's that only bears the journal's name, beside others.
  fs::create_directory(named);
  ::chmod(named.c_str(), 0700);
  write_file(named / "organize-transaction-journal.json", "{");
  write_file(named / "note.md", "# mine too\n");
  fs::create_directory(empty);
  ::chmod(empty.c_str(), 0700);
  EXPECT_EQ(recover(w), "");
  EXPECT_EQ(w.tree(), before_tree);
  EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
  EXPECT_EQ(read_file(file), "mine");
  EXPECT_EQ(read_file(full / "note.md"), "# mine\n");
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(open)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
  EXPECT_EQ(read_file(named / "note.md"), "# mine too\n");
  // An empty private folder is what a migration leaves before its journal.
  EXPECT_FALSE(fs::exists(fs::symlink_status(empty)));
  EXPECT_EQ(w.beside(prefix).size(), 5u);
  EXPECT_EQ(recover(w), "");
  EXPECT_EQ(w.tree(), before_tree);
}

// A folder that holds a transaction's journal is that transaction's, so one
// opened to others is refused rather than passed over or acted on.
TEST_F(OrganizeRecovery, ATransactionFolderOpenToOthersIsRefusedAndNothingChanges) {
  organize_stopped_at(w, "Create layout marker");
  const fs::path tx = journal().parent_path();
  ::chmod(tx.c_str(), 0750);
  const auto stopped = w.tree();
  EXPECT_NE(recover(w).find("a reserved recovery path is not private to the current user"), std::string::npos);
  EXPECT_EQ(w.tree(), stopped);
  EXPECT_EQ(w.sentinels().size(), 1u);
  ::chmod(tx.c_str(), 0700);
  EXPECT_EQ(recover(w), "");
}

}  // namespace
}  // namespace velmar::organize
