// Backups with a folder of the backup folder that another program keeps
// exchanging with a link to an outside folder: a backup written there and
// the measurement of that folder never reach outside.
#include <optional>

#include "backup/backup_world.hpp"
#include "fs/tree_snapshot.hpp"
#include "support/exchange_loop.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

constexpr int kBackupRounds = 60;
// Larger than everything the rounds write inside together.
constexpr std::size_t kOutsideBytes = 1000000;

class BackupSwappedFolder : public BackupWorld {};

TEST_F(BackupSwappedFolder, BackupsAndTheirMeasurementStayInside) {
  const fs::path sub = backups / "sub", link = backups / "sub-link";
  const fs::path outside = fs::canonical(world.outside());
  fs::create_directories(sub);
  write_file(outside / "Velmar Backup outside.zip", std::string(kOutsideBytes, 'x'));
  fs::create_directory_symlink(outside, link);
  const fs::path doc = make_document("Plan", 0);
  const auto before = tree_snapshot(outside);

  int written = 0, wrongly_measured = 0;
  std::optional<ExchangeLoop> swapper(std::in_place, sub.string(), link.string());
  for (int i = 0; i < kBackupRounds; ++i) {
    written += run({doc}, "sub/Velmar Backup " + std::to_string(i) + ".zip").ok();
    // Refused, or exactly the backups inside: never the outside folder,
    // and never nothing for a folder that was a link when measured.
    auto usage = call("backup_folder_usage_v1", {{"path", sub.string()}});
    wrongly_measured += usage.ok() && ((*usage)["totalBytes"].get<std::uint64_t>() >= kOutsideBytes ||
                                       (*usage)["backupCount"] != written);
  }
  const long swaps = swapper->swaps();
  swapper.reset();  // the tree holds still while it is compared
  if (fs::is_symlink(sub)) {
    ASSERT_EQ(::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
  }
  EXPECT_GT(swaps, kBackupRounds);
  EXPECT_EQ(wrongly_measured, 0);
  EXPECT_EQ(tree_snapshot(outside), before);
  // Every backup answered is inside.
  EXPECT_EQ(static_cast<int>(names_in(sub).size()), written);
  // With the folder holding still both work: on a busy machine the swapper
  // can win every round above, so how many got through then is left open.
  ASSERT_TRUE(run({doc}, "sub/Velmar Backup still.zip").ok());
  auto usage = call("backup_folder_usage_v1", {{"path", sub.string()}});
  ASSERT_TRUE(usage.ok());
  EXPECT_EQ((*usage)["backupCount"], written + 1);
  EXPECT_LT((*usage)["totalBytes"].get<std::uint64_t>(), kOutsideBytes);
  EXPECT_EQ(tree_snapshot(outside), before);
}

}  // namespace
}  // namespace velmar::test
