/*
 * Runs real directory creations in a temporary world and then compares the folder tree, the app
 * state text and the private folders that remain. Most tests go through the world's create
 * helpers; the refusal tests call the transaction functions directly with a request of their own.
 * Two levers reach into a running creation: an observer called once the folder is published, and a
 * step hook called before a named file-system step, where 0 lets the step run and an errno makes
 * it fail. The hook stays set until it is cleared with nullptr, so tests that set it clear it
 * after the creation. After a late failure the app state decides the outcome: old text means
 * rollback, new text means committed, and other text leaves everything for recovery.
 */
#include "project_layout/layout_create.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/fs_step.hpp"
#include "project_layout/creation_fixture.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "project_layout/marker_scan.hpp"
#include "project_layout/meanwhile_file.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

// The world is built inside the temporary folder, so tmp must stay declared before w: members are
// initialised in this order and destroyed in reverse.
class LayoutCreate : public ::testing::Test {
 protected:
  velmar::test::TempDir tmp;
  test::CreationWorld w{tmp.path()};
};

TEST_F(LayoutCreate, ProjectIsPublishedWithItsMarkerAndTheNewAppState) {
  auto receipt = w.create_project();
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  const fs::path created = w.root / "New -- Project";
  EXPECT_EQ(test::read_file(created / ".velmar-project.json"), marker_bytes(LayoutMarkerKind::Project, "p-new").value());
  EXPECT_EQ(test::read_file(w.app_state), test::kNewState);
  EXPECT_TRUE(w.private_folders().empty());
  // The whole JSON text is compared, so an extra field such as cleanupPendingPath would fail here
  // as well as a wrong value. Both tokens are read after the creation: the receipt must give the
  // root's token as it is with the new folder in it, not the one the request was made with.
  EXPECT_EQ(to_json(*receipt).dump(),
            Json({{"entry",
                   {{"kind", "project"}, {"id", "p-new"}, {"newPath", created.string()}, {"entryToken", w.token(created)}}},
                  {"appStateRevision", revision_for_bytes(test::kNewState)},
                  {"rootEntryToken", w.token(w.root)}})
                .dump());
}

TEST_F(LayoutCreate, GroupCarriesItsContainingProjectOnlyWhenNested) {
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested);
    // The creation of the round before left the new text here, and a creation starts from the old
    // one.
    test::write_file(w.app_state, test::kOldState);
    auto receipt = w.create_group(nested);
    ASSERT_TRUE(receipt.ok()) << receipt.error().text();
    auto entry = to_json(*receipt)["entry"];
    EXPECT_EQ(entry.contains("projectId"), nested);
    if (nested) {
      EXPECT_EQ(entry["projectId"], "a");
    }
    const fs::path created = (nested ? w.project : w.root) / "New -- Folder";
    EXPECT_EQ(entry["newPath"], created.string());
    auto scan = scan_markers(w.root).value();
    ASSERT_EQ(scan.groups.size(), 1u);
    // The marker on disk has to tell the same story as the receipt: a nested group names Project
    // "a", a group in the root names none.
    EXPECT_EQ(scan.groups[0].project_id, nested ? std::optional<std::string>("a") : std::nullopt);
    // Removed so that the next round's scan again finds exactly one group.
    fs::remove_all(created);
  }
}

// The journal as it stands when the staged folder is published: the parents
// each placement must put back, and the tokens recovery proves against.
TEST_F(LayoutCreate, JournalsThePlacementAndTheParentsEachKindNeeds) {
  for (test::Made made : {test::Made::Project, test::Made::RootGroup, test::Made::NestedGroup}) {
    SCOPED_TRACE(static_cast<int>(made));
    test::write_file(w.app_state, test::kOldState);
    // Read before the creation, because adding an entry changes the parent folder and the journal
    // must hold the parents as they were.
    const std::string root_token = w.token(w.root), project_token = w.token(w.project);
    std::optional<LifecycleTransactionJournal> journal;
    // The hook runs before the step takes effect, so the journal is read while the staged folder
    // is still unpublished. The first no-replace rename comes before a journal file exists and is
    // passed over; the next one finds the journal in the single private folder. Once a journal is
    // held, later renames do not overwrite it.
    set_fs_step_hook([&](std::string_view step) {
      auto folders = w.private_folders();
      if (step == "Rename without replacement" && !journal && folders.size() == 1 &&
          fs::exists(folders[0] / kLifecycleJournalName))
        journal = parse_lifecycle_journal(test::read_file(folders[0] / kLifecycleJournalName)).value();
      return 0;
    });
    auto receipt = made == test::Made::Project ? w.create_project() : w.create_group(made == test::Made::NestedGroup);
    // Cleared before the first ASSERT, which returns from the test: the hook refers to locals of
    // this loop and must not outlive them.
    set_fs_step_hook(nullptr);
    ASSERT_TRUE(receipt.ok()) << receipt.error().text();
    ASSERT_TRUE(journal);
    const bool nested = made == test::Made::NestedGroup;
    EXPECT_EQ(journal->status, "prepared");
    EXPECT_EQ(journal->kind, made == test::Made::Project ? LifecycleTransactionKind::CreateProject
                                                         : LifecycleTransactionKind::CreateGroup);
    EXPECT_EQ(journal->root_path, w.root.string());
    EXPECT_EQ(journal->id, made == test::Made::Project ? "p-new" : "g-new");
    EXPECT_EQ(journal->project_id, nested ? std::optional<std::string>("a") : std::nullopt);
    EXPECT_EQ(journal->path, receipt->entry.new_path);
    EXPECT_EQ(journal->expected_root_entry_token, root_token);
    // The journal was written before the rename and the receipt after it, so this also shows that
    // the folder keeps its token when it is moved into place.
    EXPECT_EQ(journal->expected_entry_token, receipt->entry.entry_token);
    // For a Project or a root group the parent is the root itself, so both expected tokens are the
    // same; only a nested group has a parent token of its own.
    EXPECT_EQ(journal->expected_parent_entry_token, nested ? project_token : root_token);
    EXPECT_EQ(journal->expected_app_state_revision, revision_for_bytes(test::kOldState));
    EXPECT_EQ(journal->new_app_state_revision, revision_for_bytes(test::kNewState));
    std::vector<std::string> metadata;
    for (const auto& m : journal->directory_metadata) metadata.push_back(m.path);
    // A nested creation lists two folders, the root first and then the Project; the other kinds
    // list the root alone.
    const std::vector<std::string> parents =
        nested ? std::vector<std::string>{w.root.string(), w.project.string()} : std::vector<std::string>{w.root.string()};
    EXPECT_EQ(metadata, parents);
    // Both group rounds use the id g-new, so the first group has to go before the second is made
    // or the id would be in the tree twice.
    fs::remove_all(receipt->entry.new_path);
  }
}

// Refusals happen before anything is written: no folder, no private folder,
// the app state untouched.
TEST_F(LayoutCreate, RefusesBadRequestsBeforeChangingAnything) {
  const std::string old_rev = revision_for_bytes(test::kOldState);
  fs::create_directory(w.project / "Deep -- Project");
  // A link whose target does not exist. A check that follows links would find nothing at this name
  // and take it for free, so the destination has to be looked at without following.
  fs::create_directory_symlink("/nowhere", w.root / "Taken -- Project");
  struct Case {
    const char* name;
    std::function<void(LayoutCreationRequest&)> change;
    std::string expected;  // a piece of the error text
  };
  // Each case changes a request that is otherwise in order. The cases about order put in two
  // faults at once and expect the text of the one checked first: with both an unknown Project "zz"
  // and a parent two levels down, the answer must name zz and not the parent.
  const std::vector<Case> cases{
      {"parent two levels down",
       [&](auto& r) { r.expected_parent_path = w.project / "Deep -- Project"; r.parent_project_id = "a"; },
       "the expected creation parent is not the root or one direct Project"},
      {"parent is a child of the root but not the Project",
       [&](auto& r) { r.expected_parent_path = w.project; r.parent_project_id.reset(); },
       "The file changed outside Velmar"},
      {"empty parent token", [](auto& r) { r.expected_parent_entry_token.clear(); },
       "root, parent, and app-state revisions are required for directory creation"},
      {"unchanged app state", [&](auto& r) { r.app_state_text = test::kOldState; },
       "the prepared app state must differ"},
      {"stale root token", [](auto& r) { r.expected_root_entry_token = std::string(64, 'a'); },
       "The file changed outside Velmar"},
      {"stale app state", [](auto& r) { r.expected_app_state_revision = std::string(64, 'a'); },
       "The file changed outside Velmar"},
      {"unknown Project", [](auto& r) { r.parent_project_id = "zz"; }, "zz"},
      {"taken identity", [](auto& r) { r.id = "a"; r.kind = LayoutMarkerKind::Project; r.folder_name = "B -- Project"; },
       "already exists"},
      {"dangling link at the destination",
       [](auto& r) { r.kind = LayoutMarkerKind::Project; r.folder_name = "Taken -- Project"; },
       "A file already exists at"},
      {"name of the same kind and base", [](auto& r) { r.folder_name = "a -- Project"; r.kind = LayoutMarkerKind::Project; },
       ""},
      {"wrong suffix", [](auto& r) { r.folder_name = "New -- Project"; }, "folder name must end with"},
      // Each check answers before the later ones look.
      {"identity before the empty tokens", [](auto& r) { r.id = " padded"; r.expected_root_entry_token.clear(); },
       "identity"},
      {"folder name before the empty tokens",
       [](auto& r) { r.folder_name = "New -- Project"; r.expected_app_state_revision.clear(); },
       "folder name must end with"},
      {"unchanged app state before the root token and the scan",
       [&](auto& r) { r.app_state_text = test::kOldState; r.expected_root_entry_token = std::string(64, 'a');
                      r.parent_project_id = "zz"; },
       "the prepared app state must differ"},
      {"unknown Project before the parent path",
       [&](auto& r) { r.expected_parent_path = w.project / "Deep -- Project"; r.parent_project_id = "zz"; }, "zz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh each round as a Group directly in the root, with current tokens and revision,
    // so that a refusal comes from what the case changed and not from a case before it.
    LayoutCreationRequest r;
    r.root = w.root;
    r.kind = LayoutMarkerKind::Group;
    r.id = "g";
    r.folder_name = "New -- Folder";
    r.expected_root_entry_token = w.token(w.root);
    r.expected_parent_path = w.root;
    r.expected_parent_entry_token = w.token(w.root);
    r.app_state_path = w.app_state;
    r.expected_app_state_revision = old_rev;
    r.app_state_text = test::kNewState;
    c.change(r);
    // A Project's parent is the root, so it is set again after the case's change. A parent token
    // that the case emptied stays empty, or this step would undo the fault under test.
    if (r.kind == LayoutMarkerKind::Project) {
      r.expected_parent_path = w.root;
      r.expected_parent_entry_token = r.expected_parent_entry_token.empty() ? "" : w.token(w.root);
    }
    const auto before = w.tree();
    auto result = create_layout_directory_transaction_with_observer(r, nullptr);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().text().find(c.expected), std::string::npos) << result.error().text();
    // The cases share one world with no reset in between, so this holds for each case only if the
    // ones before it wrote nothing either.
    EXPECT_EQ(w.tree(), before);
    EXPECT_TRUE(w.private_folders().empty());
    EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
  }
}

// A root whose path a journal could not hold exactly is refused up front.
TEST_F(LayoutCreate, RefusesARootThatAJournalCannotNameExactly) {
  // A backslash is an ordinary character in a POSIX file name, and the byte 0xff never occurs in
  // valid UTF-8. The file system accepts such names, but the journal's text form cannot be relied
  // on to give back the same path.
  for (const char* name : {"Back\\slash", "Bad\xff"}) {
    // create_directory makes one level only, so this relies on the fixture having already made the
    // work folder.
    const fs::path odd = tmp / "work" / name;
    fs::create_directory(odd);
    auto result = create_project_directory_v2(odd, "p", "N -- Project", w.token(odd), w.app_state,
                                              revision_for_bytes(test::kOldState), test::kNewState);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("cannot be journalled"), std::string::npos) << result.error().text();
    EXPECT_TRUE(fs::is_empty(odd));
    EXPECT_TRUE(w.private_folders().empty());
  }
}

// Run as a desktop session does: the private folder is 0700 and ours.
TEST_F(LayoutCreate, PrivateFolderIsPrivateToTheUserWhileTheTransactionRuns) {
  velmar::test::TempDir own;
  // The folder belongs to the user running the tests; mode 0777 lets the unprivileged user build a
  // world in it.
  fs::permissions(own.path(), fs::perms::all);
  std::string failure = test::as_unprivileged_user([&]() -> std::string {
    test::CreationWorld v(own.path());
    // Starts as a failure text, so a creation that never calls the observer cannot pass unnoticed.
    std::string seen = "the observer never ran";
    auto r = v.create_group(false, [&](const fs::path&) {
      auto folders = v.private_folders();
      struct stat st{};
      if (folders.size() != 1 || ::lstat(folders[0].c_str(), &st) != 0) seen = "no private folder";
      else if ((st.st_mode & 07777) != 0700 || st.st_uid != ::geteuid()) seen = "the private folder is not private";
      else seen = "";
    });
    if (!r) return r.error().text();
    return seen;
  });
  EXPECT_EQ(failure, "");
}

// The three outcomes of a failure after the folder was published, each
// provoked at that moment by the observer.
TEST_F(LayoutCreate, FailureAfterPublishingIsRolledBackWithTheParentsTokensRestored) {
  const std::string root_token = w.token(w.root), project_token = w.token(w.project);
  // UTIME_OMIT leaves the access time alone and the modification time becomes 1000 seconds after
  // the epoch. The token reflects that time, so the published folder no longer matches the token
  // it was staged with, while the app state still holds the old text.
  auto result = w.create_group(true, [](const fs::path& published) {
    // A changed token of the published folder fails the check after the rename.
    struct timespec t[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ::utimensat(AT_FDCWD, published.c_str(), t, AT_SYMLINK_NOFOLLOW);
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().operation, "Create layout directory transaction");
  EXPECT_NE(result.error().message.find(". The created directory was rolled back and app state was not replaced"),
            std::string::npos)
      << result.error().text();
  // Nothing is left behind, so the error has no path to point to; when a private folder is kept,
  // this field names it.
  EXPECT_FALSE(result.error().io_path);
  EXPECT_FALSE(fs::exists(w.project / "New -- Folder"));
  // Adding and removing an entry both move a folder's modification time. Equal tokens therefore
  // mean that the rollback also put the times back, and a request prepared with the earlier tokens
  // would still match.
  EXPECT_EQ(w.token(w.root), root_token);
  EXPECT_EQ(w.token(w.project), project_token);
  EXPECT_TRUE(w.private_folders().empty());
  EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
}

// The app state holds neither the old nor the new text, so the transaction cannot tell whether the
// change counts as done. Undoing or finishing could both be wrong; it keeps the published folder
// and the private one, and the error names the private one.
TEST_F(LayoutCreate, AppStateChangedElsewhereLeavesEverythingForRecovery) {
  auto result = w.create_group(false, [&](const fs::path&) { test::write_file(w.app_state, R"({"third":1})"); });
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("App state is ambiguous, so the filesystem and private recovery artifact were "
                                        "left untouched"),
            std::string::npos);
  auto folders = w.private_folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(result.error().io_path, display_path(folders[0]));
  EXPECT_TRUE(fs::exists(w.root / "New -- Folder"));
}

// The revision no longer matches the expected old one, but the text is exactly what this creation
// was about to write. With the folder already published the whole change is in place, so the
// result is a success and the private folder is cleaned up as usual.
TEST_F(LayoutCreate, AppStateAlreadyHoldingTheNewTextCountsAsCommitted) {
  auto result = w.create_group(false, [&](const fs::path&) { test::write_file(w.app_state, test::kNewState); });
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->entry.new_path, (w.root / "New -- Folder").string());
  EXPECT_TRUE(w.private_folders().empty());
}

// A file saved into the new folder before the rollback is never removed:
// the folder stays as an ordinary one, and nothing is left to block the root.
TEST_F(LayoutCreate, AFileSavedIntoTheNewFolderKeepsItAsAnOrdinaryFolder) {
  auto result = w.create_group(false, [](const fs::path& published) {
    test::write_file(published / "stray.md", "x");
    // Set after the note is written, since adding the note moves the folder's modification time
    // too.
    struct timespec t[2] = {{0, UTIME_OMIT}, {1000, 0}};
    ::utimensat(AT_FDCWD, published.c_str(), t, AT_SYMLINK_NOFOLLOW);
  });
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(w.private_folders().empty());
  EXPECT_NE(result.error().message.find("was rolled back"), std::string::npos) << result.error().text();
  EXPECT_NE(result.error().message.find("kept as an ordinary folder at " + display_path(w.root / "New -- Folder")),
            std::string::npos)
      << result.error().text();
  EXPECT_EQ(test::read_file(w.root / "New -- Folder/stray.md"), "x");
  // The rollback takes out its own marker only. With the marker left, a scan would still count the
  // folder as a group that the app state does not know.
  EXPECT_FALSE(fs::exists(w.root / "New -- Folder/.velmar-group.json"));
  EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
}

// Someone makes the destination between the last check and the rename: the
// rename refuses, their folder is never touched, and the creation is rolled
// back at once, so nothing is left to block the root.
TEST_F(LayoutCreate, AFolderMadeAtTheDestinationMeanwhileIsNeverTouched) {
  struct Case {
    const char* name;
    test::Made made;
    bool with_file;  // the user's folder holds a note
  };
  // The empty folder is the harder case: a plain POSIX rename silently replaces an empty directory
  // but refuses one with entries, so only a true no-replace rename leaves it alone.
  const Case cases[] = {{"Project, a note inside", test::Made::Project, true},
                        {"Group in a Project, empty", test::Made::NestedGroup, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A world for each case, because the user's folder is meant to be still there when the case
    // ends.
    velmar::test::TempDir other;
    test::CreationWorld v(other.path());
    const fs::path destination =
        c.made == test::Made::Project ? v.root / "New -- Project" : v.project / "New -- Folder";
    bool made = false;
    set_fs_step_hook([&](std::string_view step) {
      auto folders = v.private_folders();
      if (step == "Rename without replacement" && !made && folders.size() == 1 &&
          fs::exists(folders[0] / kLifecycleJournalName)) {
        // Acts once only. Without this, a later no-replace rename during the rollback could make
        // the folder again and hide that it had been wrongly removed.
        made = true;
        fs::create_directory(destination);
        if (c.with_file) test::write_file(destination / "theirs.md", "theirs");
      }
      return 0;
    });
    const std::string answer = v.create(c.made);
    set_fs_step_hook(nullptr);
    // Without the folder made at the right moment, the checks below would prove nothing.
    ASSERT_TRUE(made);
    EXPECT_EQ(answer, "Create layout directory transaction failed: " +
                          NativeError::already_exists(display_path(destination)).text() +
                          ". The created directory was rolled back and app state was not replaced");
    EXPECT_TRUE(v.private_folders().empty());
    EXPECT_TRUE(fs::is_directory(destination));
    EXPECT_EQ(fs::exists(destination / "theirs.md"), c.with_file);
    if (c.with_file) {
      EXPECT_EQ(test::read_file(destination / "theirs.md"), "theirs");
    }
    // Neither kind of marker may have reached the user's folder, or it would be taken for part of
    // the layout.
    EXPECT_FALSE(fs::exists(destination / ".velmar-project.json"));
    EXPECT_FALSE(fs::exists(destination / ".velmar-group.json"));
    EXPECT_EQ(test::read_file(v.app_state), test::kOldState);
    // Recovery finds nothing, and the next layout command runs.
    EXPECT_TRUE(recover_pending_layout_transactions(v.root, v.app_state).ok());
    EXPECT_EQ(test::later_layout_command(v.root, v.app_state), "");
    EXPECT_TRUE(fs::is_directory(destination));
  }
}

// Once the folder is published a failed flush is reported, not fatal.
TEST_F(LayoutCreate, AFlushFailingAfterThePublishIsReportedAndTheCreationGoesOn) {
  testing::internal::CaptureStderr();
  int renames = 0;
  bool failed = false;
  // Fails one flush only: the first directory sync after the publishing rename. The count goes 1,
  // then 2 at the publish; the next "Sync directory" gets EIO, and failed lets the later ones
  // through so that the rest of the creation can finish.
  set_fs_step_hook([&](std::string_view step) {
    if (step == "Rename without replacement") ++renames;
    // The second no-replace rename publishes the staged folder.
    if (step != "Sync directory" || renames != 2 || failed) return 0;
    failed = true;
    return EIO;
  });
  auto receipt = w.create_project();
  set_fs_step_hook(nullptr);
  // Taken before the first ASSERT, since a return from the test would leave the capture of stderr
  // switched on.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  EXPECT_NE(err.find("Velmar: Publish lifecycle layout directory committed, but its parent directory could not be "
                     "synced: "),
            std::string::npos)
      << err;
  EXPECT_TRUE(fs::is_directory(w.root / "New -- Project"));
  EXPECT_EQ(test::read_file(w.app_state), test::kNewState);
  EXPECT_TRUE(w.private_folders().empty());
}

// The removal comes after the change is committed, so its failure must not turn the creation into
// an error. The leftover folder bears the cleanup prefix, and the receipt tells the caller where
// it is.
TEST_F(LayoutCreate, AFolderThatCannotBeRemovedIsNamedInTheReceipt) {
  set_fs_step_hook([](std::string_view s) { return s == "Remove private transaction folder" ? EACCES : 0; });
  auto receipt = w.create_project();
  set_fs_step_hook(nullptr);
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  auto folders = w.private_folders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(receipt->cleanup_pending_path, display_path(folders[0]));
  EXPECT_TRUE(folders[0].filename().string().starts_with(layout_cleanup_prefix(w.root)));
  EXPECT_EQ(to_json(*receipt)["cleanupPendingPath"], display_path(folders[0]));
}

// Whatever step fails, the command either succeeds with the whole change or
// fails with none of it, and leaves no private folder unless it says so.
TEST_F(LayoutCreate, AFailingStepLeavesTheBeforeOrTheAfterState) {
  // A first run without failures records the steps in order, which gives the loop below both its
  // length and the names for its messages.
  std::vector<std::string> steps;
  set_fs_step_hook([&](std::string_view s) { steps.emplace_back(s); return 0; });
  ASSERT_TRUE(w.create_project().ok());
  set_fs_step_hook(nullptr);
  const auto after = w.tree();
  fs::remove_all(w.root / "New -- Project");
  const auto before = w.tree();
  for (std::size_t n = 1; n <= steps.size(); ++n) {
    test::write_file(w.app_state, test::kOldState);
    // Read anew each round, because making and removing the folder in the round before moved the
    // root's modification time.
    const std::string root_token = w.token(w.root);
    std::size_t count = 0;
    // Only step n fails; the steps of the rollback after it run normally. With n = 3, steps 1 and
    // 2 pass, the third gets EIO, and whatever follows is counted from 4 on and passes.
    set_fs_step_hook([&](std::string_view) { return ++count == n ? EIO : 0; });
    auto result = w.create_project();
    set_fs_step_hook(nullptr);
    SCOPED_TRACE("failing step " + std::to_string(n) + " " + steps[n - 1]);
    // Both outcomes are allowed, since a failed flush after the publish or a failed cleanup does
    // not undo the creation. What is not allowed is a mix of the two states.
    if (result.ok()) {
      EXPECT_EQ(w.tree(), after);
      EXPECT_EQ(test::read_file(w.app_state), test::kNewState);
      if (result->cleanup_pending_path) {
        EXPECT_EQ(w.private_folders().size(), 1u);
      }
      fs::remove_all(w.root / "New -- Project");
    } else {
      EXPECT_EQ(w.tree(), before) << result.error().text();
      EXPECT_EQ(test::read_file(w.app_state), test::kOldState);
      EXPECT_EQ(w.token(w.root), root_token);
      // A rollback may itself leave the private folder behind, but then the error has to name it.
      if (w.private_folders().size() == 1) {
        EXPECT_EQ(result.error().io_path, display_path(w.private_folders()[0]));
      }
    }
    // Leftovers are cleared so that the counts in the next round concern that round's folder
    // alone.
    for (const auto& leftover : w.private_folders()) fs::remove_all(leftover);
  }
}

}  // namespace
}  // namespace velmar::project_layout
