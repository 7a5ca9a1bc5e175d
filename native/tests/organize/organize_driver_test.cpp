// The organize command end to end on a small library: what it builds and
// answers, and each way it can end (rejected before the first change, rolled
// back in place, rollback failing too), with the library proved back to its
// manifest and the recovery copy kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <optional>
#include <regex>

#include "fs/fs_step.hpp"
#include "fs/settled_change.hpp"
#include "organize/organize_fixture.hpp"
#include "organize/recovery_copy.hpp"
#include "organize/second_reading.hpp"
#include "support/refused_threads.hpp"
#include "support/temp_dir.hpp"

namespace velmar::organize {
namespace {

namespace fs = std::filesystem;
using test::OrganizeWorld;
using test::status_of;
using test::read_file;
using test::write_file;

class OrganizeDriver : public ::testing::Test {
 protected:
  velmar::test::TempDir tmp;
  OrganizeWorld w{tmp.path()};
};

TEST_F(OrganizeDriver, OrganizesTheLibraryAndAnswersItsReceipt) {
  const auto before = w.tree();
  std::vector<std::string> phases;
  auto done = organize_project_layout_with_progress(w.request(), [&](std::string_view p) { phases.emplace_back(p); });
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(phases, (std::vector<std::string>{kCheckingLibraryStarted, kCheckingLibraryComplete, kRecoveryCopyStarted,
                                              kRecoveryCopyComplete, kMutationStarted}));
  const fs::path moved = w.work / "Notes -- Folder";
  EXPECT_EQ(read_file(moved / "notes.md"), "# notes, organized\n");
  EXPECT_EQ(read_file(moved / "drafts/idea.md"), "# an idea\n");
  EXPECT_TRUE(fs::exists(moved / ".velmar-group.json"));
  EXPECT_TRUE(fs::exists(w.work / ".velmar-project.json"));
  EXPECT_FALSE(fs::exists(w.notes));
  EXPECT_EQ(read_file(w.app_state), test::kNewState);

  const Json receipt = to_json(*done);
  EXPECT_EQ(receipt["backupMethod"], "full_copy");
  EXPECT_EQ(receipt["appStateRevision"], revision_for_bytes(test::kNewState));
  EXPECT_EQ(receipt["rootEntryToken"], w.token(w.root));
  EXPECT_EQ(receipt["projects"].size(), 2u);
  EXPECT_EQ(receipt["groups"].size(), 2u);
  EXPECT_EQ(receipt["remaps"], Json::parse(R"([{"fromPath":")" + w.notes.string() + R"(","toPath":")" +
                                           moved.string() + R"("}])"));
  ASSERT_EQ(receipt["documentWrites"].size(), 1u);
  EXPECT_EQ(receipt["documentWrites"][0]["originalPath"], (w.notes / "notes.md").string());
  EXPECT_EQ(receipt["documentWrites"][0]["finalPath"], (moved / "notes.md").string());
  EXPECT_EQ(receipt["documentWrites"][0]["revision"], revision_for_bytes("# notes, organized\n"));

  // The recovery copy stays: the library as it was, the old app state and
  // the journal; nothing private is left and the root carries no sentinel.
  ASSERT_EQ(w.recovery_folders().size(), 1u);
  const fs::path recovery = w.recovery_folders()[0];
  // Named for its root, then the time in milliseconds and a counter.
  const std::string named_for_root = organize_recovery_prefix(w.root);
  ASSERT_TRUE(recovery.filename().string().starts_with(named_for_root));
  EXPECT_TRUE(std::regex_match(recovery.filename().string().substr(named_for_root.size()), std::regex("[0-9]{13}-[0-9]+")))
      << recovery.filename();
  EXPECT_EQ(receipt["backupPath"], recovery.string());
  EXPECT_EQ(project_layout::test::tree_of(recovery / "Velmar"), before);
  EXPECT_EQ(read_file(recovery / "appstate.before-organize.json"), test::kOldState);
  EXPECT_TRUE(fs::exists(recovery / "organize-journal.json"));
  EXPECT_EQ(fs::status(recovery).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
  EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
}

TEST_F(OrganizeDriver, WithoutDocumentWritesNothingIsRewritten) {
  auto r = w.request();
  r.document_writes.clear();
  auto done = organize_project_layout_with_progress(r, [](std::string_view) {});
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(read_file(w.work / "Notes -- Folder/notes.md"), "# notes\n");
  EXPECT_EQ(to_json(*done)["documentWrites"], Json::array());
}

// A change made by someone else while the copy was made is caught before
// the first change: the library is untouched and only the copy stays.
// The last check finds a library file changed after the preflight read it,
// even when that file had long settled and the change kept its size and
// time: the check reads again only what it cannot prove unchanged.
TEST(OrganizeDriverChanges, AChangeDuringTheCopyIsRejectedBeforeTheFirstChange) {
  struct Case {
    const char* name;
    bool settled;  // the library's change times lie behind the clock when organizing starts
    bool keep_size_and_time;
  };
  const Case cases[] = {{"a longer text", false, false},
                        {"a text of the same size, its time put back", false, true},
                        {"the same, in a settled library", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velmar::test::TempDir tmp;
    OrganizeWorld w{tmp.path()};
    if (c.settled) velmar::test::once_settled(status_of(w.root / "loose.md"));
    const std::string answer = w.run(w.request(), [&](std::string_view phase) {
      if (phase != kRecoveryCopyComplete) return;
      const struct stat before = status_of(w.root / "loose.md");
      write_file(w.root / "loose.md", c.keep_size_and_time ? "# LOOSE\n" : "# changed meanwhile\n");
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      if (c.keep_size_and_time) ::utimensat(AT_FDCWD, (w.root / "loose.md").c_str(), times, AT_SYMLINK_NOFOLLOW);
    });
    EXPECT_NE(answer.find("changed outside Velmar: " + w.root.string()), std::string::npos) << answer;
    EXPECT_TRUE(fs::exists(w.notes / "notes.md"));
    EXPECT_FALSE(fs::exists(w.work));
    EXPECT_EQ(read_file(w.app_state), test::kOldState);
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
    EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
    EXPECT_EQ(w.recovery_folders().size(), 1u);
  }
}

// The last look before the first change reads the library and its copy side
// by side, or one after the other when no thread is to be had; either way
// a change to the library is what is answered when both changed.
TEST(OrganizeDriverChanges, TheLastLookAnswersTheLibraryBeforeTheCopy) {
  struct Case {
    const char* name;
    bool library, copy;  // which of them another program changes
    const char* answer;
  };
  const Case cases[] = {
      {"the library", true, false, "changed outside Velmar: "},
      {"the copy", false, true, "the recovery copy changed after its initial verification"},
      {"both", true, true, "changed outside Velmar: "},
  };
  for (const bool threads : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (threads ? "" : ", no thread to be had"));
      velmar::test::TempDir tmp;
      OrganizeWorld w{tmp.path()};
      std::optional<velmar::testing::RefusedThreads> refused;
      if (!threads) refused.emplace(std::vector<std::string>{"organize copy check"});
      const std::string answer = w.run(w.request(), [&](std::string_view phase) {
        if (phase != kRecoveryCopyComplete) return;
        if (c.library) write_file(w.root / "loose.md", "# changed meanwhile\n");
        if (c.copy) write_file(w.recovery_folders().at(0) / "Velmar/loose.md", "# the copy, changed\n");
      });
      EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
      EXPECT_EQ(read_file(w.app_state), test::kOldState);
      EXPECT_FALSE(fs::exists(w.work));
      if (!threads) EXPECT_EQ(refused->refused(), 1);
    }
}

// The markers and moves are flushed as one stage: a single flush of the
// library's file system after the last of them and before anything of the
// app state is written, and nothing flushed one by one in between.
TEST_F(OrganizeDriver, FlushesTheLibraryOnceAfterItsChangesAndBeforeTheCommit) {
  auto request = w.request();
  request.document_writes.clear();  // documents keep their own flushes
  std::vector<std::string> steps;
  set_fs_step_hook([&](std::string_view step) {
    steps.emplace_back(step);
    return 0;
  });
  const std::string answer = w.run(request);
  set_fs_step_hook({});
  ASSERT_EQ(answer, "");
  const auto begin = std::find(steps.begin(), steps.end(), "Create migration Group marker");
  const auto flush = std::find(begin, steps.end(), "Sync organized library");
  ASSERT_NE(flush, steps.end());
  EXPECT_EQ(std::count(steps.begin(), steps.end(), "Sync organized library"), 1);
  EXPECT_EQ(std::count(begin, flush, "Rename without replacement"), 1);  // the one Folder that moves
  EXPECT_EQ(std::vector<std::string>(begin, flush),
            (std::vector<std::string>{"Create migration Group marker", "Create migration Group marker", "Rename without replacement"}));
  EXPECT_EQ(std::count(steps.begin(), flush, "Write temporary file"), 0);
  EXPECT_EQ(std::count(flush, steps.end(), "Write temporary file"), 1);  // the app state's commit
}

// A flush that fails before the sentinel (the write-out begun before the
// copy, the copy's own, the journal's, its folder's or the entry of that
// folder beside the library) refuses the organize with the library untouched
// and nothing left beside it: a copy or journal that may not be on the device
// is no recovery copy, and a transaction folder whose entry may not be there
// is one recovery would never find under the sentinel.
TEST(OrganizeDriverFlushes, AFailedFlushBeforeTheSentinelLeavesTheLibraryAndNothingBeside) {
  struct Case {
    const char* step;
    int after_copy_flush;  // the nth such step once the copy's flush was made; 0: the first at all
    const char* what;
  };
  const Case cases[] = {{"Write out the recovery copy's file system", 0, "the write-out beside"},
                        {"Sync recovery file", 0, "the copy's flush"},
                        {"Sync directory", 1, "the folder for documents' former bytes"},
                        {"Sync layout marker", 1, "the recovery journal"},
                        {"Sync directory", 2, "the recovery folder"},
                        {"Sync layout marker", 2, "the transaction journal"},
                        {"Sync directory", 3, "the transaction folder"},
                        {"Sync directory", 4, "the folders' entries beside the library"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    velmar::test::TempDir tmp;
    OrganizeWorld w{tmp.path()};
    const auto before = w.manifest();
    bool copy_flushed = false, failed = false;
    int seen = 0;
    set_fs_step_hook([&](std::string_view at) {
      if (failed) return 0;
      if (at == c.step && (c.after_copy_flush == 0 || (copy_flushed && ++seen == c.after_copy_flush))) {
        failed = true;
        return EIO;
      }
      copy_flushed = copy_flushed || at == "Sync recovery file";
      return 0;
    });
    const std::string answer = w.run(w.request());
    set_fs_step_hook({});
    ASSERT_TRUE(failed);
    EXPECT_NE(answer.find(c.step), std::string::npos) << answer;
    EXPECT_EQ(w.manifest(), before);
    EXPECT_EQ(read_file(w.app_state), test::kOldState);
    EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
    EXPECT_EQ(w.recovery_folders(), std::vector<fs::path>{});
  }
}

// The app state changes after the last check and before the commit: the
// commit's precondition fails and every step is undone in place.
TEST_F(OrganizeDriver, AnAppStateChangeBeforeTheCommitRollsBackInPlace) {
  const auto before = w.manifest();
  const std::string answer = w.run(w.request(), [&](std::string_view phase) {
    if (phase == kMutationStarted) write_file(w.app_state, R"({"layout":"someone else"})");
  });
  EXPECT_NE(answer.find("The filesystem changes were rolled back; the recovery copy was kept at "), std::string::npos)
      << answer;
  EXPECT_EQ(w.manifest(), before);
  EXPECT_EQ(read_file(w.app_state), R"({"layout":"someone else"})");
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
  EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
  EXPECT_EQ(w.recovery_folders().size(), 1u);
}

// The sentinel vanishing during the migration stops it; the undo runs, but
// proving the library with its sentinel bound then fails too.
TEST_F(OrganizeDriver, AVanishedSentinelStopsTheMigrationAndItsRollbackReportsBoth) {
  const std::string answer = w.run(w.request(), [&](std::string_view phase) {
    if (phase != kMutationStarted) return;
    for (const auto& name : w.sentinels()) ::lremovexattr(w.root.c_str(), name.c_str());
  });
  EXPECT_NE(answer.find("the organize mutation sentinel disappeared before the first library mutation. Rollback also "
                        "failed: "),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find("Use the recovery copy at "), std::string::npos);
  EXPECT_EQ(w.beside(".velmar-organize-transaction-").size(), 1u);
  EXPECT_EQ(read_file(w.app_state), test::kOldState);
}

// A folder named with a trailing separator is the same folder: the plan is
// judged by path components, not by text.
TEST_F(OrganizeDriver, FolderPathsEndingInASeparatorNameTheirFolders) {
  auto r = w.request();
  r.projects[1].folder_path += "/";
  r.groups[0].source_path += "/";
  r.groups[0].destination_path += "/";
  r.groups[1].source_path += "//";
  const std::string answer = w.run(r);
  ASSERT_EQ(answer, "");
  EXPECT_TRUE(fs::exists(w.work / ".velmar-project.json"));
  EXPECT_EQ(read_file(w.work / "Notes -- Folder" / "notes.md"), "# notes, organized\n");
  EXPECT_FALSE(fs::exists(w.notes));
}

struct PlanCase {
  const char* name;
  std::function<void(OrganizeRequest&, const OrganizeWorld&)> change;
  const char* expected;  // a part of the error's text
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class OrganizePlanRules : public OrganizeDriver, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(OrganizePlanRules, AreCheckedBeforeAnythingIsCreated) {
  auto r = w.request();
  GetParam().change(r, w);
  const auto before = w.tree();
  const std::string answer = w.run(r);
  EXPECT_NE(answer.find(GetParam().expected), std::string::npos) << answer;
  EXPECT_EQ(w.tree(), before);
  EXPECT_EQ(w.recovery_folders(), std::vector<fs::path>{});
  EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrganizePlanRules,
    ::testing::Values(
        PlanCase{"EmptyHandshake", [](auto& r, auto&) { r.expected_app_state_revision.clear(); },
                 "root and app-state revisions are required"},
        PlanCase{"TooManyProjects", [](auto& r, auto&) { r.projects.resize(kPlanItemLimit + 1, r.projects[0]); },
                 "Project-layout plans are limited to 100000 items"},
        PlanCase{"ProjectTwice", [](auto& r, auto&) { r.projects.push_back(r.projects[0]); },
                 "Project identity home appears more than once"},
        PlanCase{"ProjectWithoutSuffix",
                 [](auto& r, auto& w) { r.projects[1].folder_path = (w.root / "Work").string(); }, "Project"},
        PlanCase{"ProjectFolderTwiceOnceWithASeparator",
                 [](auto& r, auto& w) { r.projects.push_back({"again", w.work.string() + "/"}); },
                 "Work -- Project appears more than once"},
        PlanCase{"ProjectNotAtTheRoot",
                 [](auto& r, auto& w) { r.projects[1].folder_path = (w.home / "Work -- Project").string(); },
                 "is not a direct child of the Velmar root"},
        PlanCase{"UnknownDestinationProject", [](auto& r, auto&) { r.groups[0].project_id = "elsewhere"; },
                 "Group notes names an unknown destination Project elsewhere"},
        PlanCase{"DestinationOutsideItsProject",
                 [](auto& r, auto& w) { r.groups[0].destination_path = (w.root / "Moved -- Folder").string(); },
                 "does not match its declared Project"},
        PlanCase{"SourceWithoutSuffix",
                 [](auto& r, auto& w) {
                   fs::create_directories(w.root / "Plain");
                   r.expected_root_entry_token = w.token(w.root);
                   r.groups[0].source_path = (w.root / "Plain").string();
                 },
                 "does not use the required suffix"},
        PlanCase{"DestinationTaken",
                 [](auto& r, auto&) { r.groups[0].destination_path = r.groups[1].source_path; r.groups[0].project_id.reset(); },
                 "already exists"},
        PlanCase{"StaleGroupToken", [](auto& r, auto& w) { r.groups[0].expected_entry_token = w.token(w.kept); },
                 "changed outside Velmar"},
        PlanCase{"DocumentOutsideTheRoot",
                 [](auto& r, auto& w) { r.document_writes[0].path = (w.base / "outside.md").string(); },
                 "is outside the Velmar root"},
        PlanCase{"DocumentNotMarkdown",
                 [](auto& r, auto& w) { r.document_writes[0].path = (w.root / "loose.txt").string(); },
                 "is not an exact Markdown path"},
        PlanCase{"UndeclaredMarker", [](auto& r, auto&) { r.projects.erase(r.projects.begin()); },
                 "an undeclared Project marker exists at"},
        PlanCase{"MarkerOfAnotherIdentity", [](auto& r, auto&) { r.groups[1].group_id = "other"; },
                 "belongs to a different identity"},
        PlanCase{"StaleAppState", [](auto& r, auto&) { r.expected_app_state_revision = revision_for_bytes("{}"); },
                 "changed outside Velmar"}),
    [](const auto& info) { return std::string(info.param.name); });

// The last check reads a value that no longer matches once more and
// reports that second reading; a match is read once.
TEST(OrganizeSecondReading, AMismatchReportsWhatItsSecondReadingFound) {
  std::vector<Result<std::string, NativeError>> readings;
  std::size_t read_count = 0;
  auto read = [&]() -> Result<std::string, NativeError> { return readings.at(read_count++); };
  auto conflict = [](Result<std::string, NativeError> again) {
    if (!again) return NativeError::revision_conflict("/r", std::nullopt);
    return NativeError::revision_conflict("/r", *again);
  };
  struct Case {
    const char* name;
    std::vector<Result<std::string, NativeError>> readings;
    std::optional<std::string> reported;  // none: it passes
    bool conflict;
  };
  const NativeError gone = NativeError::not_found("/r");
  const Case cases[] = {
      {"match", {std::string("planned")}, std::nullopt, false},
      {"changed twice", {std::string("moved"), std::string("moved again")}, "moved again", true},
      {"changed back", {std::string("moved"), std::string("planned")}, "planned", true},
      {"gone at the second reading", {std::string("moved"), fail(gone)}, std::nullopt, true},
      {"gone at the first reading", {fail(gone)}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    readings = c.readings;
    read_count = 0;
    auto r = expect_or_read_again(read, "planned", conflict);
    EXPECT_EQ(read_count, c.readings.size()) << c.name;
    if (r) {
      EXPECT_FALSE(c.conflict || c.reported) << c.name;
      continue;
    }
    EXPECT_EQ(r.error().code, c.conflict ? NativeError::Code::RevisionConflict : NativeError::Code::NotFound) << c.name;
    EXPECT_EQ(r.error().current_revision, c.reported) << c.name;
  }
}

TEST(OrganizePlanRecords, DecodeObjectsAndArraysAndNameTheirFaults) {
  struct Case {
    const char* json;
    const char* expected;  // "" when it decodes
  };
  const Case cases[] = {
      {R"([{"groupId":"g","sourcePath":"/a","destinationPath":"/b","expectedEntryToken":"t"}])", ""},
      {R"([{"groupId":"g","sourcePath":"/a","destinationPath":"/b","projectId":null,"expectedEntryToken":"t"}])", ""},
      {R"([["g","/a","/b",null,"t"]])", ""},
      {R"([{"groupId":"g","sourcePath":"/a","destinationPath":"/b","projectId":null}])",
       "missing field `expectedEntryToken`"},
      {R"([{"groupId":"g","sourcePath":"/a","destinationPath":"/b","expectedEntryToken":"t","extra":1}])",
       "unknown field `extra`, expected one of `groupId`, `sourcePath`, `destinationPath`, `projectId`, "
       "`expectedEntryToken`"},
      {R"([["g","/a","/b",null]])", "invalid length 4, expected struct OrganizeGroupDirectoryInput with 5 elements"},
      {R"([["g","/a","/b",null,"t","u"]])",
       "invalid length 6, expected struct OrganizeGroupDirectoryInput with 5 elements"},
      {R"([7])", "invalid type: integer `7`, expected struct OrganizeGroupDirectoryInput"},
      {R"([{"groupId":"g","sourcePath":1.5,"destinationPath":"/b","expectedEntryToken":"t"}])",
       "invalid type: floating point `1.5`, expected a string"},
      {R"([["g","/a","/b",false,"t"]])", "invalid type: boolean `false`, expected a string"},
      {R"({"groupId":"g"})", "invalid type: map, expected a sequence"},
      // A value of the wrong type is met before the end of the record, where
      // a key is found missing or an array too short.
      {R"([{"groupId":5}])", "invalid type: integer `5`, expected a string"},
      {R"([["g",5]])", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto decoded = parse_group_inputs(Json::parse(c.json));
    if (*c.expected == '\0') {
      ASSERT_TRUE(decoded) << c.json << ": " << decoded.error();
      EXPECT_FALSE((*decoded)[0].project_id);
    } else {
      ASSERT_FALSE(decoded) << c.json;
      EXPECT_EQ(decoded.error(), c.expected);
    }
  }
  auto projects = parse_project_inputs(Json::parse(R"([{"projectId":"p","folderPath":"/r/P -- Project","x":1}])"));
  ASSERT_FALSE(projects);
  EXPECT_EQ(projects.error(), "unknown field `x`, expected `projectId` or `folderPath`");
  projects = parse_project_inputs(Json::parse(R"([{"projectId":"p","folderPath":null}])"));
  ASSERT_FALSE(projects);
  EXPECT_EQ(projects.error(), "invalid type: null, expected a string");
}

TEST(OrganizeRemap, MovesOnlyPathsInsideAMovedGroup) {
  const std::vector<PreparedGroup> groups{{"n", "/r/Notes -- Folder", "/r/P -- Project/Notes -- Folder", "t", "p", false}};
  EXPECT_EQ(remap_document_path("/r/Notes -- Folder/a/b.md", groups), "/r/P -- Project/Notes -- Folder/a/b.md");
  EXPECT_EQ(remap_document_path("/r/Notes -- Folder 2/b.md", groups), "/r/Notes -- Folder 2/b.md");
  EXPECT_EQ(remap_document_path("/r/loose.md", groups), "/r/loose.md");
}

}  // namespace
}  // namespace velmar::organize
