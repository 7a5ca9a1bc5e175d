// The backup commands through the dispatcher: a destination chosen in the
// save dialog receives the backup, cancel answers false with nothing
// running, and a folder is measured only under a backup grant.
#include "backup/backup_world.hpp"
#include "fs/file_dialog.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

class OneDialog : public FileDialogs {
 public:
  DialogChoice show(const FileDialogRequest& request) override {
    seen = request;
    return answer;
  }
  DialogChoice answer;
  FileDialogRequest seen;
};

class BackupCommands : public BackupWorld {
 protected:
  void SetUp() override {
    BackupWorld::SetUp();
    dialogs = std::make_shared<OneDialog>();
    ctx.states().manage<FileDialogs>(dialogs);
  }
  std::shared_ptr<OneDialog> dialogs;
};

TEST_F(BackupCommands, SaveDialogGrantsTheDestinationForTheBackup) {
  const fs::path chosen = world.dir / "elsewhere" / "Mine.zip";
  fs::create_directories(chosen.parent_path());
  dialogs->answer = std::vector<DialogSelection>{{chosen, ""}};
  auto picked = call("pick_backup_destination_grant", Json::object());
  ASSERT_TRUE(picked.ok()) << picked.error().dump();
  EXPECT_EQ((*picked)["role"], "backup_destination");
  EXPECT_EQ(dialogs->seen.title, "Save Velmar backup");
  EXPECT_EQ(dialogs->seen.suggested_name, "Velmar Backup.zip");
  EXPECT_EQ(dialogs->seen.filter_extensions, std::vector<std::string>{"zip"});

  write_file(root / "a.md", "# a\n");
  auto made = call("create_backup_v2", {{"filePaths", {(root / "a.md").string()}}, {"destination", chosen.string()}});
  ASSERT_TRUE(made.ok()) << made.error().dump();
  EXPECT_EQ((*made)["fileCount"], 1);
  EXPECT_EQ((*made)["uncompressedBytes"], "4");
  EXPECT_TRUE(unzip_test_passes(chosen));

  dialogs->answer.reset();
  auto dismissed = call("pick_backup_destination_grant", Json::object());
  ASSERT_TRUE(dismissed.ok());
  EXPECT_TRUE(dismissed->is_null());
}

// A backslash is an ordinary character of a Linux file name: the receipt and
// the refusal name the archive exactly as it lies on disk.
TEST_F(BackupCommands, DestinationIsNamedAsItLiesOnDisk) {
  write_file(root / "a.md", "# a\n");
  const fs::path zip = backups / "Velmar Backup 18\\12.zip";
  const Json args = {{"filePaths", {(root / "a.md").string()}}, {"destination", zip.string()}};
  auto made = call("create_backup_v2", args);
  ASSERT_TRUE(made.ok()) << made.error().dump();
  EXPECT_EQ((*made)["destination"], zip.string());
  auto again = call("create_backup_v2", args);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().value("code", ""), "already_exists");
  EXPECT_EQ(again.error().value("path", ""), zip.string());
}

TEST_F(BackupCommands, CancelWithNothingRunningAnswersFalse) {
  auto answer = call("cancel_backup", Json::object());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, Json(false));
}

TEST_F(BackupCommands, FolderUsageNeedsABackupGrant) {
  write_file(backups / "Velmar Backup 1.zip", "zz");
  auto usage = call("backup_folder_usage_v1", {{"path", backups.string()}});
  ASSERT_TRUE(usage.ok()) << usage.error().dump();
  EXPECT_EQ(usage->dump(), R"({"totalBytes":2,"fileCount":1,"backupCount":1})");
  auto refused = call("backup_folder_usage_v1", {{"path", root.string()}});
  EXPECT_FALSE(refused.ok());
}

}  // namespace
}  // namespace velmar::test
