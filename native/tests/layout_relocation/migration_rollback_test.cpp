// The undo log of a layout change replayed on real folders: each step is
// undone only while what it touches is still what the change left, a step
// that cannot be undone is reported and the others are still undone, and
// every failure comes back in one error, the first failure first.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "fs/revision.hpp"
#include "layout_relocation/migration_rollback.hpp"
#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
using project_layout::LayoutMarkerKind;
using project_layout::marker_bytes;
using project_layout::marker_file_name;
using project_layout::test::make_marked;
using project_layout::test::read_file;
using project_layout::test::write_file;

TEST(MigrationRollback, AnEmptyLogSucceedsWithoutTouchingAnything) {
  EXPECT_TRUE(rollback_migration({}).ok());
}

TEST(MigrationRollback, UndoesWhatIsUnchangedAndReportsEveryStepItMustLeave) {
  velmar::test::TempDir tmp;
  const fs::path root = tmp.path();
  MigrationRollback log;
  auto move = [&](const std::string& id, const fs::path& from, const fs::path& to) {
    make_marked(from, LayoutMarkerKind::Group, id);
    const std::string token = entry_token(from).value();
    fs::rename(from, to);
    log.moved_directories.push_back({id, from, to, token, LayoutMarkerKind::Group});
  };
  move("a", root / "A", root / "A moved");
  move("b", root / "B", root / "B moved");
  move("c", root / "C", root / "C moved");
  // After the move someone changed B (its time moves with any change) and
  // made a new folder where C was.
  const struct timespec changed[2] = {{0, UTIME_OMIT}, {1000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (root / "B moved").c_str(), changed, 0), 0);
  fs::create_directory(root / "C");

  auto mark = [&](const std::string& id, const fs::path& folder) {
    fs::create_directories(folder);
    const std::string bytes = marker_bytes(LayoutMarkerKind::Group, id).value();
    write_file(folder / marker_file_name(LayoutMarkerKind::Group), bytes);
    log.created_group_markers.push_back({id, folder, revision_for_bytes(bytes)});
  };
  mark("g1", root / "G1");
  mark("g2", root / "G2");
  const std::string rewritten = marker_bytes(LayoutMarkerKind::Group, "someone-else").value();
  write_file(root / "G2" / marker_file_name(LayoutMarkerKind::Group), rewritten);

  auto create = [&](const std::string& id, const fs::path& folder) {
    make_marked(folder, LayoutMarkerKind::Project, id);
    log.created_projects.push_back(
        {id, folder, revision_for_bytes(marker_bytes(LayoutMarkerKind::Project, id).value())});
  };
  create("p1", root / "P1");
  create("p2", root / "P2");
  write_file(root / "P2/.hidden", "");

  auto undone = rollback_migration(log);
  ASSERT_FALSE(undone.ok());
  EXPECT_EQ(undone.error().operation, "Rollback Project-layout organization");
  EXPECT_EQ(undone.error().path, "");
  const std::string& message = undone.error().message;
  // Newest first within each list; moves, then markers, then Projects.
  const std::string expected[] = {
      "reverse Group c: ",
      "; reverse Group b: ",
      "; remove Group marker g2: ",
      "; remove Project p2: Cannot organize the Project layout: created Project " + (root / "P2").string() +
          " is no longer empty during rollback",
  };
  std::size_t at = 0;
  for (const auto& part : expected) {
    const std::size_t found = message.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << " in " << message;
    at = found + part.size();
  }
  EXPECT_EQ(message.find("reverse Group a"), std::string::npos) << message;
  EXPECT_EQ(message.find("g1"), std::string::npos) << message;
  EXPECT_EQ(message.find("p1"), std::string::npos) << message;

  EXPECT_TRUE(fs::exists(root / "A" / marker_file_name(LayoutMarkerKind::Group)));
  EXPECT_FALSE(fs::exists(root / "A moved"));
  EXPECT_TRUE(fs::exists(root / "B moved" / marker_file_name(LayoutMarkerKind::Group)));
  EXPECT_FALSE(fs::exists(root / "B"));
  EXPECT_TRUE(fs::exists(root / "C moved" / marker_file_name(LayoutMarkerKind::Group)));
  EXPECT_TRUE(fs::is_empty(root / "C"));
  EXPECT_TRUE(fs::is_empty(root / "G1"));
  EXPECT_EQ(read_file(root / "G2" / marker_file_name(LayoutMarkerKind::Group)), rewritten);
  EXPECT_FALSE(fs::exists(root / "P1"));
  EXPECT_TRUE(fs::exists(root / "P2" / marker_file_name(LayoutMarkerKind::Project)));
  EXPECT_TRUE(fs::exists(root / "P2/.hidden"));
}

}  // namespace
}  // namespace velmar::layout_relocation
