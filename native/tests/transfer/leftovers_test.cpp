// What an export or import killed mid-way leaves beside its destination (a
// temporary archive, a staging folder, an abort's quarantine), and the
// snapshot folder of an inspection whose process ended, is swept by the
// next one, while entries that merely look alike, those of writers still
// running and links are kept and nothing outside is touched.
#include <sys/wait.h>
#include <unistd.h>

#include "fs/tree_snapshot.hpp"
#include "transfer/transfer_world.hpp"

namespace velmar::test {
namespace {

class TransferLeftovers : public TransferWorld {
 protected:
  // The id of a process that has ended: its leftovers have no writer.
  static std::string dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return std::to_string(child);
  }
};

TEST_F(TransferLeftovers, TheNextExportAndImportSweepOnlyLeftoversOfEndedWriters) {
  const std::string dead = dead_pid(), live = std::to_string(::getppid());
  const fs::path outside = fs::canonical(world.outside());
  write_file(outside / "keep.md", "outside");
  const auto outside_before = tree_snapshot(outside);

  const std::vector<std::string> swept_archives = {".velmar-transfer-" + dead + "-1-2.tmp"};
  const std::vector<std::string> kept_archives = {
      ".velmar-transfer-" + live + "-1-2.tmp",        // its writer still runs
      ".velmar-transfer-" + dead + "-1-2.tmp.md",     // a user's look-alike
      ".velmar-transfer-" + dead + "-1.tmp",          // not our name's shape
      ".velmar-backup-" + dead + "-1-2.tmp.velmar",   // another name
  };
  for (const auto& name : swept_archives) write_file(archives / name, "partial archive");
  for (const auto& name : kept_archives) write_file(archives / name, "keep");
  fs::create_directory(archives / (".velmar-transfer-" + dead + "-3-4.tmp"));  // a folder, not our file
  fs::create_directory_symlink(outside, archives / (".velmar-transfer-" + dead + "-5-6.tmp"));

  const std::vector<std::string> swept_imports = {".velmar-import-" + dead + "-1-2",
                                                  ".velmar-import-abort-" + dead + "-3-4"};
  for (const auto& name : swept_imports) {
    fs::create_directories(imports / name / "Library" / "Notes");
    write_file(imports / name / "Library" / "Notes" / "Plan.md", "staged");
  }
  const std::vector<std::string> kept_imports = {".velmar-import-" + live + "-1-2",   // still running
                                                 ".velmar-import-" + dead + "-x-2"};  // not our name's shape
  for (const auto& name : kept_imports) fs::create_directory(imports / name);
  write_file(imports / (".velmar-import-" + dead + "-5-6"), "a file, not our folder");
  fs::create_directory_symlink(outside, imports / (".velmar-import-" + dead + "-7-8"));

  const fs::path doc = document("Notes/Plan.md", "# Plan\n");
  auto exported = call("export_transfer_archive_v1", export_payload("All.velmar", R"({"schemaVersion":1,"data":{}})", {doc}));
  ASSERT_TRUE(exported.ok()) << exported.error().dump();
  for (const auto& name : swept_archives) EXPECT_FALSE(fs::exists(fs::symlink_status(archives / name))) << name;
  for (const auto& name : kept_archives) EXPECT_EQ(read_file(archives / name), "keep") << name;
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(archives / (".velmar-transfer-" + dead + "-3-4.tmp"))));
  EXPECT_TRUE(fs::is_symlink(archives / (".velmar-transfer-" + dead + "-5-6.tmp")));

  const fs::path snapshots = cache / "velmar" / "tmp";
  const std::string swept_snapshot = ".velmar-transfer-snapshot-" + dead + "-1-2";
  const std::string kept_snapshot = ".velmar-transfer-snapshot-" + live + "-1-2";
  for (const auto& name : {swept_snapshot, kept_snapshot}) fs::create_directories(snapshots / name);
  auto inspected = call("inspect_transfer_archive_v1", {{"archivePath", (archives / "All.velmar").string()}});
  ASSERT_TRUE(inspected.ok()) << inspected.error().dump();
  EXPECT_FALSE(fs::exists(snapshots / swept_snapshot));
  EXPECT_TRUE(fs::is_directory(snapshots / kept_snapshot));
  auto imported = call("apply_transfer_archive_v1", {{"archivePath", (archives / "All.velmar").string()},
                                                     {"expectedArchiveRevision", (*inspected)["archiveRevision"]},
                                                     {"destinationParent", imports.string()}});
  ASSERT_TRUE(imported.ok()) << imported.error().dump();
  for (const auto& name : swept_imports) EXPECT_FALSE(fs::exists(fs::symlink_status(imports / name))) << name;
  for (const auto& name : kept_imports) EXPECT_TRUE(fs::is_directory(imports / name)) << name;
  EXPECT_EQ(read_file(imports / (".velmar-import-" + dead + "-5-6")), "a file, not our folder");
  EXPECT_TRUE(fs::is_symlink(imports / (".velmar-import-" + dead + "-7-8")));
  EXPECT_EQ(tree_snapshot(outside), outside_before);
}

}  // namespace
}  // namespace velmar::test
