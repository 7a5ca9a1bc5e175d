// The recovery pass over journals it cannot or must not settle: each stops
// every layout command on the root, touches nothing, and says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/relocation_fixture.hpp"
#include "project_layout/crash_points.hpp"
#include "project_layout/recovery_gate.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
namespace crash = project_layout::test;

class JournalRecovery : public ::testing::Test {
 protected:
  velmar::test::TempDir tmp;
  crash::RecoveryGate gate{tmp.path()};
  test::RelocationWorld w{gate.runs()};

  fs::path journal_folder() const {
    for (const auto& f : w.private_folders())
      if (f.filename().string().starts_with(layout_transaction_prefix(w.root))) return f;
    return {};
  }

  // A journalled, uncommitted Project rename stopped while it wrote its
  // first document.
  fs::path pending_rename() {
    std::size_t n = 1;
    for (;; ++n) {
      test::RelocationWorld probe(gate.runs() / ("probe" + std::to_string(n)));
      auto run = crash::run_with_crash_point(n, [&] { return probe.run(test::Move::RenameProject); });
      if (run.crashed && run.steps.back() == "Write prepared document") break;
      if (!run.crashed) ADD_FAILURE() << "the rename never published its journal";
      if (!run.crashed) return {};
    }
    EXPECT_TRUE(crash::run_with_crash_point(n, [&] { return w.run(test::Move::RenameProject); }).crashed);
    return journal_folder();
  }
};

// A move stopped at the first `step` of the commit, once everything moved.
bool stop_at_commit(project_layout::test::RecoveryGate& gate, const test::RelocationWorld& w, test::Move move) {
  for (std::size_t n = 1;; ++n) {
    test::RelocationWorld probe(gate.runs() / ("probe-" + std::to_string(n)));
    auto run = crash::run_with_crash_point(n, [&] { return probe.run(move); });
    if (!run.crashed) return false;
    if (run.steps.back() == "Write temporary file")
      return crash::run_with_crash_point(n, [&] { return w.run(move); }).crashed;
  }
}

TEST_F(JournalRecovery, AFolderTheUserMadeAtAMovedFoldersOldPlaceKeepsTheMoveWhereItIs) {
  // The Folder was renamed, then the user made a folder of their own under
  // its old name: it stays as they made it, and the renamed Folder stays.
  ASSERT_TRUE(stop_at_commit(gate, w, test::Move::GroupToRoot));
  const fs::path moved = w.root / "Outer -- Folder";
  fs::create_directory(w.inner);
  test::write_file(w.inner / "theirs.md", "# theirs\n");
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_EQ(project_layout::test::tree_of(w.inner), (std::map<std::string, std::string>{{"theirs.md", "# theirs\n"}}));
  EXPECT_EQ(test::read_file(moved / ".velmar-group.json"),
            project_layout::marker_bytes(LayoutMarkerKind::Group, "gi").value());
  EXPECT_EQ(test::read_file(moved / "i.md"), "# inner\n");
  EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
}

TEST_F(JournalRecovery, AFolderTheUserMadeAtAMovedDocumentsOldResourcePlaceKeepsBothWhereTheyAre) {
  // The document and its resource folder moved into the Group, its rewrite
  // published; a folder of the user's under the resource folder's old name
  // keeps both in the Group, with the document's old bytes back.
  ASSERT_TRUE(stop_at_commit(gate, w, test::Move::FileIntoGroup));
  fs::create_directory(w.root / "root");
  test::write_file(w.root / "root/theirs.txt", "theirs");
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_EQ(project_layout::test::tree_of(w.root / "root"),
            (std::map<std::string, std::string>{{"theirs.txt", "theirs"}}));
  EXPECT_FALSE(fs::exists(w.root / "root.md"));
  EXPECT_EQ(test::read_file(w.group / "root.md"), "# root\n");
  EXPECT_EQ(test::read_file(w.group / "root/picture.png"), "png bytes");
  EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
}

TEST_F(JournalRecovery, AFolderTheUserMadeAtAnAdoptedFoldersOldPlaceKeepsTheFolderWhereItWasMoved) {
  // The plain folder was moved and marked and its document rewritten; a
  // folder of the user's under its old name stays as they made it, and the
  // moved folder stays a plain folder where it was moved, its document's old
  // bytes back.
  ASSERT_TRUE(stop_at_commit(gate, w, test::Move::AdoptAtRoot));
  const fs::path moved = w.root / "Plain -- Folder";
  fs::create_directory(w.plain);
  test::write_file(w.plain / "theirs.md", "# theirs\n");
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_EQ(project_layout::test::tree_of(w.plain), (std::map<std::string, std::string>{{"theirs.md", "# theirs\n"}}));
  EXPECT_EQ(project_layout::test::tree_of(moved), (std::map<std::string, std::string>{{"p.md", "# plain\n"}}));
  EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
}

TEST_F(JournalRecovery, AThirdAppStateStopsEveryPassAndTouchesNothing) {
  const fs::path folder = pending_rename();
  ASSERT_FALSE(folder.empty());
  test::write_file(w.app_state, R"({"layout":"third"})");
  const auto tree = w.tree();
  const std::string answer = gate.recover(w.root, w.app_state);
  EXPECT_EQ(answer, "Recover Project-layout transaction failed for " + folder.string() +
                        ": appstate.json matches neither the pre-transaction nor committed revision (current " +
                        revision_for_bytes(R"({"layout":"third"})") + ")");
  EXPECT_EQ(gate.recover(w.root, w.app_state), answer);
  EXPECT_EQ(w.tree(), tree);
  EXPECT_TRUE(fs::exists(folder / kLayoutJournalName));
  // Once the app state is back, the same pass settles it.
  test::write_file(w.app_state, test::kOldState);
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
}

TEST_F(JournalRecovery, AJournalThatDoesNotValidateIsRefusedWithItsReason) {
  const fs::path folder = pending_rename();
  ASSERT_FALSE(folder.empty());
  const std::string good = test::read_file(folder / kLayoutJournalName);
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"another root", [](Json& j) { j["rootPath"] = "/elsewhere"; },
       "the transaction journal does not bind to this exact root and state transition"},
      {"equal revisions", [](Json& j) { j["newAppStateRevision"] = j["expectedAppStateRevision"]; },
       "the transaction journal does not bind to this exact root and state transition"},
      {"another status", [](Json& j) { j["status"] = "committed"; },
       "the transaction journal has an unsupported schema or state"},
      {"a Project moved into a folder", [&](Json& j) { j["destinationPath"] = (w.group / "B -- Project").string(); },
       "a Project transaction is not confined to direct children of the root"},
      {"a document outside the root", [](Json& j) { j["documentWrites"][0]["path"] = "/etc/x.md"; },
       "a journal document is outside the root, duplicated, or not Markdown"},
      {"an unknown key", [](Json& j) { j["extra"] = true; }, "the transaction journal is malformed: "},
  };
  for (const auto& c : cases) {
    Json j = Json::parse(good);
    c.edit(j);
    test::write_file(folder / kLayoutJournalName, j.dump(2) + "\n");
    const std::string answer = gate.recover(w.root, w.app_state);
    EXPECT_NE(answer.find(c.reason), std::string::npos) << c.name << ": " << answer;
    EXPECT_TRUE(fs::exists(folder / kLayoutJournalName)) << c.name;
  }
  test::write_file(folder / kLayoutJournalName, good);
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
}

TEST_F(JournalRecovery, AFolderOpenToOthersOrHoldingStrayFilesIsNeverTouched) {
  const fs::path folder = w.base / (layout_transaction_prefix(w.root) + "1-2-3");
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0750);
  EXPECT_NE(gate.recover(w.root, w.app_state).find("a reserved recovery path is not private to the current user"),
            std::string::npos);
  ::chmod(folder.c_str(), 0700);
  test::write_file(folder / "note.md", "mine");
  EXPECT_NE(gate.recover(w.root, w.app_state).find("the recovery artifact has no journal and is not empty"),
            std::string::npos);
  EXPECT_EQ(test::read_file(folder / "note.md"), "mine");
  fs::remove(folder / "note.md");
  test::write_file(folder / kLayoutJournalPreparingName, "{");
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace velmar::layout_relocation
