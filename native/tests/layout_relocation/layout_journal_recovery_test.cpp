// The recovery pass over journals it cannot or must not settle: each stops
// every layout command on the root, touches nothing, and says why; and the
// entries of the user's under the transaction prefix, which never stop it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "layout_relocation/layout_journal.hpp"
#include "layout_relocation/relocation_fixture.hpp"
#include "project_layout/crash_points.hpp"
#include "project_layout/prefixed_user_entries.hpp"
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
  int probes = 0;

  fs::path journal_folder() const {
    for (const auto& f : w.private_folders())
      if (f.filename().string().starts_with(layout_transaction_prefix(w.root))) return f;
    return {};
  }

  // A journalled, uncommitted move stopped while it wrote its first
  // document: by default a Project rename.
  fs::path pending_rename(test::Move move = test::Move::RenameProject) {
    std::size_t n = 1;
    for (;; ++n) {
      test::RelocationWorld probe(gate.runs() / ("probe" + std::to_string(++probes)));
      auto run = crash::run_with_crash_point(n, [&] { return probe.run(move); });
      if (run.crashed && run.steps.back() == "Write prepared document") break;
      if (!run.crashed) ADD_FAILURE() << "the move never published its journal";
      if (!run.crashed) return {};
    }
    EXPECT_TRUE(crash::run_with_crash_point(n, [&] { return w.run(move); }).crashed);
    return journal_folder();
  }

  struct JournalEdit {
    const char* name;
    std::function<void(Json&)> edit;
    std::string reason;
  };
  // Each edit of the journal in `folder` stops the pass with its reason and
  // leaves the journal; the journal as written settles.
  void expect_refused(const fs::path& folder, const std::vector<JournalEdit>& cases) {
    const std::string good = test::read_file(folder / kLayoutJournalName);
    for (const auto& c : cases) {
      Json j = Json::parse(good);
      c.edit(j);
      test::write_file(folder / kLayoutJournalName, j.dump(2) + "\n");
      const auto tree = w.tree();
      const std::string answer = gate.recover(w.root, w.app_state);
      EXPECT_NE(answer.find(c.reason), std::string::npos) << c.name << ": " << answer;
      EXPECT_TRUE(fs::exists(folder / kLayoutJournalName)) << c.name;
      EXPECT_EQ(w.tree(), tree) << c.name;
    }
    test::write_file(folder / kLayoutJournalName, good);
    EXPECT_EQ(gate.recover(w.root, w.app_state), "");
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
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

// A document move's journal must name one Markdown move beneath the root,
// bound to its destination folder and that folder's owner, before anything
// is touched for it.
TEST_F(JournalRecovery, AFileMoveJournalThatDoesNotBindToItsDestinationIsRefusedWithItsReason) {
  const fs::path folder = pending_rename(test::Move::FileIntoGroup);
  ASSERT_FALSE(folder.empty());
  const std::string hex(64, 'a');
  const auto metadata_of = [](Json& j, const std::string& path) -> Json& {
    for (auto& m : j["directoryMetadata"])
      if (m["path"] == path) return m;
    ADD_FAILURE() << "no directory metadata for " << path;
    return j["directoryMetadata"][0];
  };
  const std::string parent = w.group.string();
  expect_refused(
      folder,
      {
          {"no destination parent", [](Json& j) { j.erase("destinationParentPath"); },
           "a file transaction has no bound destination parent"},
          {"no destination-parent token", [](Json& j) { j.erase("expectedDestinationParentEntryToken"); },
           "a file transaction has no destination-parent token"},
          {"an identity", [](Json& j) { j["id"] = "g"; },
           "a file transaction is not one exact Markdown move beneath the root"},
          {"not Markdown", [&](Json& j) { j["destinationPath"] = (w.group / "root.txt").string(); },
           "a file transaction is not one exact Markdown move beneath the root"},
          {"a parent other than the destination's", [&](Json& j) { j["destinationParentPath"] = w.root.string(); },
           "a file transaction is not one exact Markdown move beneath the root"},
          {"a Group and an archive direction", [](Json& j) { j["archiveDirection"] = "archive"; },
           "a file destination names both a Group and a Project identity"},
          {"a Group and a Project", [](Json& j) { j["expectedDestinationProjectId"] = "a"; },
           "a file destination names both a Group and a Project identity"},
          {"a nested destination without its owner", [](Json& j) { j.erase("expectedDestinationGroupId"); },
           "a nested file destination has no Group or Project identity"},
          {"a Group identity that is not valid", [](Json& j) { j["expectedDestinationGroupId"] = " g"; },
           "a root-level file destination names a Group identity"},
          {"archived into a folder that is not Archived",
           [](Json& j) {
             j.erase("expectedDestinationGroupId");
             j["archiveDirection"] = "archive";
           },
           "an archive destination is not an Archived folder beneath the root"},
          {"unarchived from a folder that is not Archived",
           [](Json& j) {
             j.erase("expectedDestinationGroupId");
             j["archiveDirection"] = "unarchive";
           },
           "an unarchive source is not inside an Archived folder"},
          {"a resource folder without its inode", [](Json& j) { j["resourceFolderIdentity"]["inode"] = nullptr; },
           "invalid companion resource folder identity"},
          {"a document with a short revision", [](Json& j) { j["documentWrites"][0]["newRevision"] = "abc"; },
           "a document transition in the journal has invalid revisions"},
          {"a folder time past one second",
           [&](Json& j) { metadata_of(j, parent)["modifiedNanoseconds"] = 1000000000; },
           "transaction directory metadata is outside the root, duplicated, or invalid"},
          {"a folder outside the root", [&](Json& j) { metadata_of(j, parent)["path"] = w.base.string(); },
           "transaction directory metadata is outside the root, duplicated, or invalid"},
          {"a folder without its device", [&](Json& j) { metadata_of(j, parent)["identity"]["device"] = nullptr; },
           "transaction directory metadata has no stable filesystem identity"},
          {"a destination-parent token the folder's record does not hold",
           [&](Json& j) { j["expectedDestinationParentEntryToken"] = hex; },
           "the file destination-parent journal metadata does not match its expected token"},
          {"no record of the destination parent",
           [&](Json& j) {
             Json kept = Json::array();
             for (auto& m : j["directoryMetadata"])
               if (m["path"] != parent) kept.push_back(m);
             j["directoryMetadata"] = kept;
           },
           "the file destination-parent journal metadata does not match its expected token"},
          {"more documents than a transaction may hold",
           [&](Json& j) {
             Json writes = Json::array();
             for (std::size_t i = 0; i <= 100000; ++i)
               writes.push_back({{"path", (w.root / ("n" + std::to_string(i) + ".md")).string()},
                                 {"expectedRevision", hex},
                                 {"newRevision", hex}});
             j["documentWrites"] = std::move(writes);
           },
           "layout transactions are limited to 100000 documents"},
      });
}

// An app state that says the move committed while the moved folder or
// document never reached its destination: nothing is moved to make it so,
// and once the app state is back the pass rolls the move back.
TEST_F(JournalRecovery, ACommitThatTheDiskDoesNotShowStopsThePassAndTouchesNothing) {
  struct Case {
    const char* name;
    test::Move move;
    std::string reason;
  };
  for (const auto& c : {Case{"a Project rename", test::Move::RenameProject,
                             "the committed transaction does not have exactly its destination directory"},
                        Case{"a document move", test::Move::FileIntoGroup,
                             "the committed file transaction does not have exactly its destination file"}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = pending_rename(c.move);
    ASSERT_FALSE(folder.empty());
    test::write_file(w.app_state, test::kNewState);
    const auto tree = w.tree();
    EXPECT_EQ(gate.recover(w.root, w.app_state), "Cannot organize the Project layout: " + c.reason);
    EXPECT_EQ(w.tree(), tree);
    EXPECT_TRUE(fs::exists(folder / kLayoutJournalName));
    test::write_file(w.app_state, test::kOldState);
    EXPECT_EQ(gate.recover(w.root, w.app_state), "");
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
  }
}

// Only a private folder holding a journal, or one left before its journal
// was written, is a layout transaction; anything else under the prefix is the
// user's, stays as it is, and never stops the pass, which still settles the
// real transaction among them.
TEST_F(JournalRecovery, EntriesOfTheUsersUnderTheTransactionPrefixAreLeftAloneAndNeverBlockTheRoot) {
  const auto before = w.tree();
  const fs::path folder = pending_rename();
  ASSERT_FALSE(folder.empty());
  const project_layout::test::PrefixedUserEntries theirs(w.base, layout_transaction_prefix(w.root),
                                                         kLayoutJournalPreparingName);
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_EQ(theirs.held(), theirs.made());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(fs::symlink_status(theirs.empty())));
  EXPECT_EQ(w.tree(), before);
  EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_EQ(theirs.held(), theirs.made());
}

// A folder that holds a journal is a transaction's, so one opened to others
// is refused rather than passed over or acted on; an unpublished journal is
// removed with its folder as before.
TEST_F(JournalRecovery, ATransactionFolderOpenToOthersIsRefusedAndNothingChanges) {
  const fs::path folder = pending_rename();
  ASSERT_FALSE(folder.empty());
  ::chmod(folder.c_str(), 0750);
  const auto stopped = w.tree();
  EXPECT_NE(gate.recover(w.root, w.app_state).find("a reserved recovery path is not private to the current user"),
            std::string::npos);
  EXPECT_EQ(w.tree(), stopped);
  EXPECT_TRUE(fs::exists(folder / kLayoutJournalName));
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_FALSE(fs::exists(folder));

  const fs::path unstarted = w.base / (layout_transaction_prefix(w.root) + "1-2-3");
  fs::create_directory(unstarted);
  ::chmod(unstarted.c_str(), 0700);
  test::write_file(unstarted / kLayoutJournalPreparingName, "{");
  EXPECT_EQ(gate.recover(w.root, w.app_state), "");
  EXPECT_FALSE(fs::exists(unstarted));
}

}  // namespace
}  // namespace velmar::layout_relocation
