/*
 * Drives layout deletions against real trees in temporary folders and checks that each ends with
 * the change committed, rolled back or left for recovery. The main suite repeats its cases for a
 * Project, a root Group and a nested Group, comparing tree, parent tokens and app state with what
 * was read beforehand. Faults come through a step hook that sees the name of a filesystem step and
 * answers an errno for it. A hook must be gone before recovery is called, or recovery would meet
 * the same fault. Later suites cover refused requests, paths the journal cannot hold and the
 * private folder's permissions.
 */
#include "project_layout/layout_delete.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "fs/fs_step.hpp"
#include "project_layout/deletion_fixture.hpp"
#include "project_layout/journal_paths.hpp"
#include "project_layout/layout_gate.hpp"
#include "project_layout/lifecycle_journal.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using test::DeletionWorld;
using test::Target;

// Installs a step hook for one scope.
struct StepHook {
  // The hook is called with a step's name before that step runs: 0 lets it proceed, an errno such
  // as EIO makes it fail.
  explicit StepHook(FsStepHook hook) { set_fs_step_hook(std::move(hook)); }
  // Clears the hook instead of putting an earlier one back, so two of these must not be nested:
  // the end of the inner scope would leave the outer one without its hook.
  ~StepHook() { set_fs_step_hook(nullptr); }
};

// Both Group placements share one word because the messages name the kind of folder, not where it
// sits.
const char* label(Target t) { return t == Target::Project ? "Project" : "Group"; }

class LayoutDelete : public ::testing::TestWithParam<Target> {
 protected:
  Target target() const { return GetParam(); }
  fs::path folder() const { return w.folder(target()); }

  // Nothing changed: tree, tokens, app state, no private folder.
  void expect_untouched() {
    // Tokens are compared besides the tree, so a rollback that brought back every name and byte
    // but left a parent with a new token would still fail here.
    EXPECT_EQ(w.tree(), before_tree);
    EXPECT_EQ(w.parent_tokens(), before_tokens);
    EXPECT_EQ(test::read_file(w.app_state), test::kStateBefore);
    EXPECT_TRUE(w.private_folders().empty());
  }

  // Declaration order matters: the world is built in tmp's path, and the two maps are read from
  // the finished world before the test body runs.
  velmar::test::TempDir tmp;
  DeletionWorld w{tmp.path()};
  std::map<std::string, std::string> before_tree = w.tree(), before_tokens = w.parent_tokens();
};

TEST_P(LayoutDelete, RemovesTheFolderAndCommitsTheNewAppState) {
  const std::string deleted = folder().string();
  auto others = before_tree;
  // Drops the deleted folder and everything below it by comparing absolute paths, which leaves
  // exactly the entries that must survive.
  std::erase_if(others, [&](const auto& e) {
    return (w.root / e.first).string().starts_with(deleted);
  });
  auto receipt = w.remove(target());
  ASSERT_TRUE(receipt.ok()) << receipt.error().text();
  // Comparing the whole dump also catches an extra key: a deletion that cleaned up fully must not
  // carry cleanupPendingPath. The root token is read after the removal, so the receipt has to give
  // the new one, not the one sent in the request.
  EXPECT_EQ(to_json(*receipt).dump(),
            Json({{target() == Target::Project ? "project" : "group",
                   {{"kind", target() == Target::Project ? "project" : "group"},
                    {"id", DeletionWorld::id(target())},
                    {"deletedPath", deleted}}},
                  {"appStateRevision", revision_for_bytes(test::kStateAfter)},
                  {"rootEntryToken", w.token(w.root)}})
                .dump());
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(w.tree(), others);
  EXPECT_EQ(test::read_file(w.app_state), test::kStateAfter);
  EXPECT_TRUE(w.private_folders().empty());
}

// The journal as it stands when the folder leaves the layout.
TEST_P(LayoutDelete, JournalsTheParentsTheKindPlacementNeeds) {
  std::optional<LifecycleTransactionJournal> journal;
  {
    // Only observes, answering 0 to each step. The copy is taken at the first no-replace rename
    // that finds one private folder with a journal in it; the !journal test keeps later renames
    // from overwriting it.
    StepHook hook([&](std::string_view step) {
      auto folders = w.private_folders();
      if (step == "Rename without replacement" && !journal && folders.size() == 1 &&
          fs::exists(folders[0] / kLifecycleJournalName))
        journal = parse_lifecycle_journal(test::read_file(folders[0] / kLifecycleJournalName)).value();
      return 0;
    });
    ASSERT_TRUE(w.remove(target()).ok());
  }
  // Stops here if no step matched, since the lines below dereference the optional.
  ASSERT_TRUE(journal);
  EXPECT_EQ(journal->path, folder().string());
  EXPECT_EQ(journal->expected_root_entry_token, before_tokens["root"]);
  std::vector<std::string> metadata;
  for (const auto& m : journal->directory_metadata) metadata.push_back(m.path);
  switch (target()) {
    case Target::Project:
      EXPECT_EQ(journal->kind, LifecycleTransactionKind::DeleteProject);
      EXPECT_EQ(journal->project_id, std::nullopt);
      // A Project sits directly in the root, whose token is already journalled, so no separate
      // parent token is recorded.
      EXPECT_EQ(journal->expected_parent_entry_token, std::nullopt);
      EXPECT_EQ(metadata, std::vector<std::string>{w.root.string()});
      break;
    case Target::RootGroup:
      EXPECT_EQ(journal->kind, LifecycleTransactionKind::DeleteGroup);
      EXPECT_EQ(journal->project_id, std::nullopt);
      // For a root Group the parent is the root as well, yet here the parent token is filled in,
      // so the same value stands in both fields.
      EXPECT_EQ(journal->expected_parent_entry_token, before_tokens["root"]);
      EXPECT_EQ(metadata, std::vector<std::string>{w.root.string()});
      break;
    case Target::NestedGroup:
      EXPECT_EQ(journal->project_id, "keep");
      EXPECT_EQ(journal->expected_parent_entry_token, before_tokens["keep"]);
      // Two parents are involved for a nested Group, and the comparison fixes their order: the
      // root first, then the Project that holds it.
      EXPECT_EQ(metadata, (std::vector<std::string>{w.root.string(), w.keep.string()}));
      break;
  }
}

TEST_P(LayoutDelete, AFailedCommitPutsTheFolderAndTheParentTokensBack) {
  const std::string folder_token = w.token(folder());
  // This step replaces the app state, and by then the folder has already moved into the private
  // folder. The failure therefore makes remove() undo a completed move, not just stop early.
  StepHook hook([](std::string_view step) { return step == "Publish text file" ? EIO : 0; });
  auto r = w.remove(target());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operation, std::string("Delete ") + label(target()) + " directory transaction");
  EXPECT_TRUE(r.error().message.ends_with(std::string(". The ") + label(target()) +
                                          " was restored and app state was not replaced"))
      << r.error().message;
  // No path is given because a full rollback leaves no private folder to point to.
  EXPECT_EQ(r.error().io_path, std::nullopt);
  // The folder itself must also answer to its old token, so a request prepared before the failure
  // can be repeated.
  EXPECT_EQ(w.token(folder()), folder_token);
  expect_untouched();
}

TEST_P(LayoutDelete, AFolderChangedAfterTheJournalIsNotPutBackBlindly) {
  int renames = 0;
  StepHook hook([&](std::string_view step) {
    // The second no-replace rename is the move into quarantine.
    if (step != "Rename without replacement" || ++renames != 2) return 0;
    // UTIME_OMIT keeps the access time, while the modification time becomes 12345 seconds after
    // the epoch. The folder thus differs from what the journal recorded, although its contents are
    // the same.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ::utimensat(AT_FDCWD, folder().c_str(), times, AT_SYMLINK_NOFOLLOW);
    // Failing the move right after the change sends remove() into rollback with a folder that no
    // longer matches the journal.
    return EIO;
  });
  auto r = w.remove(target());
  ASSERT_FALSE(r.ok());
  // Has to be an ASSERT, since the checks below index the first element.
  ASSERT_EQ(w.private_folders().size(), 1u);
  EXPECT_NE(r.error().message.find(". Rollback also failed: "), std::string::npos) << r.error().message;
  EXPECT_TRUE(r.error().message.ends_with(". Private recovery files remain at " + w.private_folders()[0].string()));
  EXPECT_EQ(r.error().io_path, w.private_folders()[0].string());
  // The rename was refused before it ran, so the folder is still in its place even though the
  // rollback reports failure.
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(test::read_file(w.app_state), test::kStateBefore);
}

TEST_P(LayoutDelete, ACommitReportedFailedButWrittenAnswersTheReceipt) {
  StepHook hook([&](std::string_view step) {
    if (step != "Publish text file") return 0;
    // The new state reaches the disk and the step still reports EIO. The deletion can only succeed
    // by looking at what the file now holds instead of relying on the step's result.
    test::write_file(w.app_state, test::kStateAfter);
    return EIO;
  });
  auto r = w.remove(target());
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_EQ(r->app_state_revision, revision_for_bytes(test::kStateAfter));
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(w.private_folders().empty());
}

TEST_P(LayoutDelete, AThirdAppStateLeavesEverythingToRecovery) {
  // A valid JSON object that equals neither the old nor the new state, so it tells nothing about
  // whether the deletion was committed.
  const char* other = R"({"layout":"elsewhere"})";
  {
    StepHook hook([&](std::string_view step) {
      if (step == "Publish text file") test::write_file(w.app_state, other);
      return step == "Publish text file" ? EIO : 0;
    });
    auto r = w.remove(target());
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().message.ends_with(std::string(". App state is ambiguous, so the ") + label(target()) +
                                            " and private recovery artifact were left untouched"));
  }
  ASSERT_EQ(w.private_folders().size(), 1u);
  const fs::path folder_of_transaction = w.private_folders()[0];
  // The quarantined folder has this name for Groups too, not only for Projects.
  EXPECT_TRUE(fs::is_directory(folder_of_transaction / "deleted-project-directory"));
  EXPECT_FALSE(fs::exists(folder()));

  // The hook's scope has ended, so this refusal comes from the app state alone. The error names
  // the private folder, which still holds the only copy of the deleted folder.
  auto refused = recover_pending_layout_transactions(w.root, w.app_state);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "appstate.json matches neither the pre-lifecycle nor committed revision (current " +
                                         revision_for_bytes(other) + ")");
  EXPECT_EQ(refused.error().io_path, folder_of_transaction.string());

  // The page decides: with the old state back, recovery restores the folder.
  test::write_file(w.app_state, test::kStateBefore);
  ASSERT_TRUE(recover_pending_layout_transactions(w.root, w.app_state).ok());
  // Includes the parent tokens, so a folder restored by a later recovery must leave its parents as
  // exactly as an immediate rollback does.
  expect_untouched();
}

TEST_P(LayoutDelete, AFailedFinalizationStillAnswersTheReceiptAndRecoveryFinishes) {
  testing::internal::CaptureStderr();
  {
    // The marker is removed after the app state has been replaced. Answering an error at that
    // point would tell the caller that nothing was deleted, so the leftover goes into the receipt
    // and to stderr instead.
    StepHook hook([](std::string_view step) { return step == "Remove private layout marker" ? EIO : 0; });
    auto r = w.remove(target());
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_EQ(w.private_folders().size(), 1u);
    EXPECT_EQ(r->cleanup_pending_path, w.private_folders()[0].string());
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(std::string("Velmar: committed ") + label(target()) + " deletion cleanup remains at "),
            std::string::npos)
      << err;
  // Runs without the hook, so the step that failed can now succeed and the cleanup is completed.
  ASSERT_TRUE(recover_pending_layout_transactions(w.root, w.app_state).ok());
  EXPECT_TRUE(w.private_folders().empty());
  EXPECT_FALSE(fs::exists(folder()));
}

// A private folder that cannot be removed never fails the answer: a deletion
// names what remains in its receipt, a rolled-back one as its error's path.
TEST_P(LayoutDelete, APrivateFolderThatCannotBeRemovedIsNamedInTheAnswer) {
  {
    StepHook hook([](std::string_view step) { return step == "Remove private transaction folder" ? EACCES : 0; });
    auto r = w.remove(target());
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_EQ(w.private_folders().size(), 1u);
    const fs::path leftover = w.private_folders()[0];
    // By the time the last removal fails, the private folder already carries the cleanup prefix,
    // which marks it as finished work.
    EXPECT_TRUE(leftover.filename().string().starts_with(layout_cleanup_prefix(w.root)));
    EXPECT_EQ(r->cleanup_pending_path, display_path(leftover));
    EXPECT_EQ(to_json(*r)["cleanupPendingPath"], display_path(leftover));
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_EQ(test::read_file(w.app_state), test::kStateAfter);
  }
  // A second world is needed because the first one has already lost its target folder.
  velmar::test::TempDir dir;
  DeletionWorld fresh(dir.path());
  const auto tree = fresh.tree();
  // Two faults in one run: the failed commit forces a rollback, and then the emptied private
  // folder cannot be removed.
  StepHook hook([](std::string_view step) {
    if (step == "Publish text file") return EIO;
    return step == "Remove private transaction folder" ? EACCES : 0;
  });
  auto r = fresh.remove(target());
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().message.ends_with(std::string(". The ") + label(target()) +
                                          " was restored and app state was not replaced"))
      << r.error().message;
  ASSERT_EQ(fresh.private_folders().size(), 1u);
  // The message is the same as after a full rollback; only this path, which is otherwise absent,
  // shows that something stayed behind.
  EXPECT_EQ(r.error().io_path, display_path(fresh.private_folders()[0]));
  EXPECT_EQ(fresh.tree(), tree);
}

// Once the folder has left the layout a failed flush is reported, not fatal.
TEST_P(LayoutDelete, AFlushFailingAfterTheQuarantineIsReportedAndTheDeletionGoesOn) {
  testing::internal::CaptureStderr();
  // A placeholder, since the real result is assigned inside the hook's scope but checked after it.
  // Had remove() not been reached, the ASSERT below would fail with "not run".
  Result<DeleteDirectoryReceipt, NativeError> r = fail(NativeError::invalid("not run"));
  {
    int renames = 0;
    bool failed = false;
    // Fails a single flush. While renames is 1, flushes pass; once it reaches 2, the first flush
    // gets EIO and sets failed, so the flushes after it pass again and the deletion can finish.
    StepHook hook([&](std::string_view step) {
      if (step == "Rename without replacement") ++renames;
      // The second no-replace rename is the move into quarantine.
      if (step != "Sync directory" || renames != 2 || failed) return 0;
      failed = true;
      return EIO;
    });
    r = w.remove(target());
  }
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r.ok()) << r.error().text();
  EXPECT_NE(err.find("Velmar: Quarantine transactional layout deletion committed, but its parent directory could "
                     "not be synced: "),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(test::read_file(w.app_state), test::kStateAfter);
  EXPECT_TRUE(w.private_folders().empty());
}

// Every step failing in turn: the before state with the page's tokens
// valid, or the after state; recovery then leaves nothing private.
TEST_P(LayoutDelete, EachFailingStepEndsBeforeOrAfter) {
  std::vector<std::string> steps;
  {
    // A dry run in a world of its own records the steps in order. It uses the same target because
    // the placements need not take the same steps.
    velmar::test::TempDir probe_dir;
    DeletionWorld probe(probe_dir.path());
    StepHook hook([&](std::string_view s) {
      steps.emplace_back(s);
      return 0;
    });
    ASSERT_TRUE(probe.remove(target()).ok());
  }
  // Counts from 1 to match ++count in the hook, hence steps[n - 1] for the name.
  for (std::size_t n = 1; n <= steps.size(); ++n) {
    SCOPED_TRACE("failing step " + std::to_string(n) + " " + steps[n - 1]);
    velmar::test::TempDir dir;
    DeletionWorld fresh(dir.path());
    const auto tree = fresh.tree();
    const auto tokens = fresh.parent_tokens();
    std::size_t count = 0;
    Result<DeleteDirectoryReceipt, NativeError> r = fail(NativeError::invalid("not run"));
    {
      // With n = 3, steps 1 and 2 pass, step 3 fails and all later ones pass, because count never
      // returns to 3. Rollback and cleanup steps are counted too but run unhindered after the
      // fault.
      StepHook hook([&](std::string_view) { return ++count == n ? EIO : 0; });
      r = fresh.remove(target());
    }
    // Called after each outcome, also when nothing is pending, in which case it must succeed
    // without doing harm.
    ASSERT_TRUE(recover_pending_layout_transactions(fresh.root, fresh.app_state).ok());
    EXPECT_TRUE(fresh.private_folders().empty());
    // The answer decides which state is demanded, so an error after a commit or a success without
    // one fails the test.
    if (r.ok()) {
      EXPECT_EQ(test::read_file(fresh.app_state), test::kStateAfter);
      EXPECT_FALSE(fs::exists(fresh.folder(target())));
    } else {
      EXPECT_EQ(test::read_file(fresh.app_state), test::kStateBefore) << r.error().text();
      EXPECT_EQ(fresh.tree(), tree);
      EXPECT_EQ(fresh.parent_tokens(), tokens);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, LayoutDelete,
                         ::testing::Values(Target::Project, Target::RootGroup, Target::NestedGroup),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique.
                           return std::string(info.param == Target::Project     ? "Project"
                                              : info.param == Target::RootGroup ? "RootGroup"
                                                                                : "NestedGroup");
                         });

// Refusals before anything is written.
struct Refusal {
  // Becomes part of the test's name, so it must be unique and free of spaces and punctuation.
  const char* name;
  Target target;
  // Receives a fresh world and a request that would otherwise succeed, and spoils either of them.
  std::function<void(DeletionWorld&, DeleteDirectoryRequest&)> change;
  std::string message;  // contained in the error's text
};

class DeleteRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(DeleteRefusal, ChangesNothing) {
  velmar::test::TempDir tmp;
  DeletionWorld w(tmp.path());
  auto request = w.request(GetParam().target);
  GetParam().change(w, request);
  // Taken after the change, since some cases write files themselves; an earlier snapshot would
  // blame those writes on remove().
  const auto tree = w.tree();
  const auto tokens = w.parent_tokens();
  const std::string state = test::read_file(w.app_state);
  auto r = w.remove(GetParam().target, request);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text().find(GetParam().message), std::string::npos) << r.error().text();
  EXPECT_EQ(w.tree(), tree);
  EXPECT_EQ(w.parent_tokens(), tokens);
  EXPECT_EQ(test::read_file(w.app_state), state);
  EXPECT_TRUE(w.private_folders().empty());
}

const Refusal kRefusals[] = {
    {"EmptyRootToken", Target::Project, [](auto&, auto& r) { r.expected_root_entry_token.clear(); },
     "Cannot organize the Project layout: root, Project, and app-state revisions are required for Project deletion"},
    {"EmptyEntryToken", Target::NestedGroup, [](auto&, auto& r) { r.expected_entry_token.clear(); },
     "root, Group, and app-state revisions are required for Group deletion"},
    {"EmptyRevision", Target::RootGroup, [](auto&, auto& r) { r.expected_app_state_revision.clear(); },
     "required for Group deletion"},
    {"IdentityCheckedFirst", Target::Project,
     [](auto&, auto& r) {
       // Two faults at once: the padded id and the missing root token. Expecting "identity" fixes
       // which of the two checks comes first.
       r.id = " padded";
       r.expected_root_entry_token.clear();
     },
     "identity"},
    {"ProjectHoldingADocument", Target::Project,
     [](auto& w, auto& r) {
       test::write_file(w.folder(Target::Project) / "page.md", "x");
       // Adding a file alters the folder, so the token is read again. With the old one the request
       // could be refused as stale before its contents mattered.
       r.expected_entry_token = w.token(w.folder(Target::Project));
     },
     "is not empty"},
    {"ProjectHoldingAGroup", Target::Project,
     [](auto& w, auto& r) {
       test::make_marked(w.folder(Target::Project) / "G -- Folder", LayoutMarkerKind::Group, "g");
       r.expected_entry_token = w.token(w.folder(Target::Project));
     },
     "is not empty"},
    {"GroupHoldingAPagesFile", Target::RootGroup,
     [](auto& w, auto& r) {
       // A dot file counts as content as well, so a Group holding only its page list is not empty.
       test::write_file(w.folder(Target::RootGroup) / ".velmar-pages.json", "{}");
       r.expected_entry_token = w.token(w.folder(Target::RootGroup));
     },
     "is not empty"},
    {"SameAppState", Target::Project, [](auto&, auto& r) { r.app_state_text = test::kStateBefore; }, "must differ"},
    {"SameAppStateBeforeTheRootTokenAndTheScan", Target::Project,
     [](auto&, auto& r) {
       // Three faults together, where only the unchanged app state may be reported. This keeps
       // that check ahead of the root token and the search for the identity.
       r.app_state_text = test::kStateBefore;
       r.expected_root_entry_token = std::string(64, '0');
       r.id = "nobody";
     },
     "must differ"},
    {"AppStateNotAnObject", Target::Project, [](auto&, auto& r) { r.app_state_text = "[]"; }, "JSON object"},
    {"StaleFolderToken", Target::RootGroup, [](auto&, auto& r) { r.expected_entry_token = std::string(64, '0'); },
     "The file changed outside Velmar"},
    {"StaleRootToken", Target::NestedGroup, [](auto&, auto& r) { r.expected_root_entry_token = std::string(64, '0'); },
     "The file changed outside Velmar"},
    {"StaleAppState", Target::Project, [](auto& w, auto&) { test::write_file(w.app_state, R"({"x":1})"); },
     "The file changed outside Velmar"},
    {"UnknownIdentity", Target::Project, [](auto&, auto& r) { r.id = "nobody"; }, "No unique valid Project"},
    {"GroupIdentityAsProject", Target::Project, [](auto&, auto& r) { r.id = "top"; }, "No unique valid Project"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeleteRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeleteJournalPaths, RefusesARootWhoseNameCannotBeJournalled) {
  velmar::test::TempDir tmp;
  // The escaped literal gives a folder name with one real backslash, which Linux allows in file
  // names but the journal does not.
  DeletionWorld w(tmp.path(), "Vel\\mar");
  const auto tree = w.tree();
  auto r = w.remove(Target::Project);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("cannot be journalled safely"), std::string::npos) << r.error().text();
  EXPECT_EQ(w.tree(), tree);
  EXPECT_EQ(test::read_file(w.app_state), test::kStateBefore);
  EXPECT_TRUE(w.private_folders().empty());
}

TEST(DeleteJournalPaths, OnlyUtf8PathsWithoutBackslashesPass) {
  EXPECT_TRUE(ensure_journalable_path("/home/me/Velmar é").ok());
  // Three ways to fail: a backslash, the byte 0xFF, which UTF-8 never uses, and the lead byte 0xC3
  // followed by a slash instead of its continuation byte.
  for (const char* bad : {"/home/me/Vel\\mar", "/home/me/Vel\xff" "mar", "/home/\xc3/Velmar"})
    EXPECT_FALSE(ensure_journalable_path(bad).ok()) << bad;
}

// As a desktop session runs: the private folder is 0700 and the user's own
// while the folder sits in it, and nothing private is left afterwards.
TEST(DeletePrivacy, TheQuarantineIsPrivateToTheUser) {
  velmar::test::TempDir tmp;
  // The test may run as root and the check as another user, who must be able to create a folder in
  // here.
  fs::permissions(tmp.path(), fs::perms::all);
  // The body runs in a forked child, where a failed EXPECT would not reach this process. Each
  // outcome is therefore returned as text, and the world is built inside so that the child owns
  // its files.
  std::string failure = test::as_unprivileged_user([&]() -> std::string {
    DeletionWorld w(tmp / "user");
    // Starts as a failure, so the test cannot pass if the hook never meets the step it waits for.
    std::string seen = "the quarantine step was not reached";
    StepHook hook([&](std::string_view step) {
      auto folders = w.private_folders();
      if (step != "Rename without replacement" || folders.size() != 1 ||
          !fs::exists(folders[0] / kLifecycleJournalName))
        return 0;
      struct stat st{};
      ::lstat(folders[0].c_str(), &st);
      // The mask 07777 keeps the setuid, setgid and sticky bits, so a mode of 02700 is rejected
      // along with 0750.
      seen = (st.st_mode & 07777) == 0700 && st.st_uid == ::geteuid() ? "" : "the private folder is not 0700 and ours";
      return 0;
    });
    auto r = w.remove(Target::NestedGroup);
    if (!r) return r.error().text();
    if (!w.private_folders().empty()) return "a private folder was left";
    return seen;
  });
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace velmar::project_layout
