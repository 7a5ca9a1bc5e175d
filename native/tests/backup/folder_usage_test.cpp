// Measuring a backup folder: what counts as a backup, what adds nothing,
// and the file limit.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backup/backup_world.hpp"
#include "backup/folder_usage.hpp"
#include "fs/authorize.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

class FolderUsage : public BackupWorld {
 protected:
  // Goes through authorisation with the backup role alone, so an error here may come from the
  // missing grant as well as from the measurement itself.
  Result<backup::BackupFolderUsage, NativeError> measure(const fs::path& path) {
    const std::array<GrantRole, 1> roles{GrantRole::BackupDestination};
    VELMAR_TRY(GrantedPath root, authorize_existing_for_roles(ctx.states(), path, roles));
    return backup::backup_folder_usage(root);
  }
};

// The sum is 3000 + 2000 + 3 * 1 = 5003 bytes in five files. The copy in `old` adds its bytes but
// is no backup, since it does not lie directly in the folder, and the three near-miss names count
// only as files. The folder named like a backup and the link add nothing; following the link would
// add 100000 bytes.
TEST_F(FolderUsage, CountsOnlyDirectBackupNamesAndRegularFiles) {
  auto empty = measure(backups);
  ASSERT_TRUE(empty.ok()) << empty.error().text();
  EXPECT_EQ(empty->file_count, 0u);
  write_file(backups / "Velmar Backup 2026-01-31 09-00-00.zip", std::string(3000, 'x'));
  fs::create_directories(backups / "old");
  write_file(backups / "old" / "Velmar Backup 2025-01-31 09-00-00.zip", std::string(2000, 'x'));
  for (const char* name : {"Velmar Backup.zip", "velmar backup 1.zip", "Velmar Backup 1.ZIP"})
    write_file(backups / name, "1");
  fs::create_directories(backups / "Velmar Backup 2.zip");
  write_file(world.outside() / "big", std::string(100000, 'x'));
  fs::create_symlink(world.outside() / "big", backups / "Velmar Backup 3.zip");
  auto usage = measure(backups);
  ASSERT_TRUE(usage.ok()) << usage.error().text();
  EXPECT_EQ(usage->total_bytes, 5003u);
  EXPECT_EQ(usage->file_count, 5u);
  EXPECT_EQ(usage->backup_count, 1u);
  EXPECT_EQ(to_json(*usage).dump(), R"({"totalBytes":5003,"fileCount":5,"backupCount":1})");
}

// The name would count as a backup inside a measured folder, but a file measured by itself is just
// one file of 3 bytes.
TEST_F(FolderUsage, AGrantedFileIsMeasuredAlone) {
  write_file(backups / "Velmar Backup 1.zip", "abc");
  auto usage = measure(backups / "Velmar Backup 1.zip");
  ASSERT_TRUE(usage.ok()) << usage.error().text();
  EXPECT_EQ(usage->file_count, 1u);
  EXPECT_EQ(usage->backup_count, 0u);
  EXPECT_EQ(usage->total_bytes, 3u);
}

// Root lists every folder, so the measurement runs in a child that has
// given up root; the folder stays open from before, as after authorisation.
TEST_F(FolderUsage, UnlistableSubfolderFailsTheMeasurement) {
  fs::create_directories(backups / "locked");
  fs::permissions(backups / "locked", fs::perms::none);
  // The child may look into the fixture, except for `locked`.
  fs::permissions(world.dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  const std::array<GrantRole, 1> roles{GrantRole::BackupDestination};
  // Authorised before the fork, while the parent still has its rights; the child only uses the
  // result it inherits.
  auto granted = authorize_existing_for_roles(ctx.states(), backups, roles);
  ASSERT_TRUE(granted.ok());
  const pid_t child = ::fork();
  if (child == 0) {
    // Exit code 3 keeps a failure to give up root apart from a wrong measurement, which exits with
    // 1. The child leaves through _exit so that it runs none of the parent's cleanup or test
    // reporting.
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
    auto usage = backup::backup_folder_usage(*granted);
    const bool right = !usage.ok() && usage.error().operation == "Measure backup folder" &&
                       usage.error().io_path == display_path(backups / "locked");
    ::_exit(right ? 0 : 1);
  }
  // If waitpid fails, this value stays and does not read as a clean exit with 0.
  int status = -1;
  ::waitpid(child, &status, 0);
  // Restored before the assertions, because a failing ASSERT returns at once and would leave a
  // folder that its owner cannot list or empty.
  fs::permissions(backups / "locked", fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// `root` holds the workspace grant only, which does not stand in for the backup role.
TEST_F(FolderUsage, WorkspaceOnlyFolderIsRefused) {
  EXPECT_FALSE(measure(root).ok());
}

// The limit is inclusive: exactly kMaxMeasuredFiles files are measured, and one more turns the
// whole answer into an error instead of a partial sum.
TEST_F(FolderUsage, MeasuresUpToTheFileLimit) {
  fs::create_directories(backups / "many");
  // Files are created relative to this descriptor, so the long path is not resolved again for each
  // of them.
  const int dir = ::open((backups / "many").c_str(), O_RDONLY | O_DIRECTORY);
  for (std::uint64_t i = 0; i < backup::kMaxMeasuredFiles; ++i) {
    const int fd = ::openat(dir, std::to_string(i).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  auto full = measure(backups);
  ASSERT_TRUE(full.ok()) << full.error().text();
  EXPECT_EQ(full->file_count, backup::kMaxMeasuredFiles);
  const int fd = ::openat(dir, "one-more", O_CREAT | O_WRONLY, 0600);
  ::close(fd);
  ::close(dir);
  auto over = measure(backups);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().code, NativeError::Code::LimitReached);
  EXPECT_EQ(over.error().limit, "backup folders are measured up to 100000 files");
}

}  // namespace
}  // namespace velmar::test
