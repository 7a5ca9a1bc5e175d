// Applying reviewed changes of a real workspace into a real project folder:
// after an apply, `diff -r` of the project and the working copy shows
// exactly the changes that were not chosen; every refusal leaves the
// project as `cp -a` made it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "apply_fixture.hpp"
#include "coding_review/limits.hpp"
#include "fs/fs_step.hpp"
#include "fs/revision.hpp"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;
using Code = NativeError::Code;

TEST(Apply, AllReviewedChangesLandAndTheBaselineMovesForward) {
  ApplyWorld w;
  std::vector<std::string> request = ApplyWorld::changed();
  // `changed()` is in byte order, so a reversed request shows that the receipt keeps the caller's
  // order and not a sorted one.
  std::reverse(request.begin(), request.end());
  auto receipt = w.apply(w.revision(), request);
  ASSERT_TRUE(receipt) << receipt.error().text();
  EXPECT_EQ(receipt->applied, request);
  EXPECT_EQ(w.differing(w.real(), w.project()), std::set<std::string>{});
  // The baseline has to move on disk and in the map alike; the empty review further down depends
  // on it, since a baseline left behind would list the applied changes again.
  EXPECT_EQ(w.differing(w.baseline(), w.project()), std::set<std::string>{});
  EXPECT_EQ(w.baseline_map, sha256sum_map(w.project()));
  EXPECT_EQ(w.persisted, 1);
  auto again = w.review();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->review.changes.empty());
  // The replaced script keeps its execute bits; a new file gets the bits any
  // new file of the user's gets, not its private temporary's.
  EXPECT_EQ(fs::status(w.real() / "scripts/build.sh").permissions(), fs::perms(0755));
  // umask can be read only by setting it, so a throwaway value goes in and the old one is put
  // straight back. With a mask of 022 the new file is expected to have 0666 & ~022 = 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(fs::status(w.real() / "lib/deep/extra.c").permissions(), fs::perms(0666 & ~mask));
}

struct Chosen {
  const char* name;
  std::vector<std::string> paths;
  // A folder found on one side only is listed by its own name, not by its files: applying
  // `lib/deep/extra.c` appears here as `lib`.
  std::set<std::string> real_changed;  // in diff -rq terms against the pristine copy
  std::set<std::string> still_differing;  // between the project and the working copy
};

void PrintTo(const Chosen& c, std::ostream* os) { *os << c.name; }

class ApplyChosen : public ::testing::TestWithParam<Chosen> {};

TEST_P(ApplyChosen, OnlyTheChosenFilesChange) {
  ApplyWorld w;
  auto receipt = w.apply(w.revision(), GetParam().paths);
  ASSERT_TRUE(receipt) << receipt.error().text();
  // The second case asks for `lib/deep/extra.c` before `Makefile`, which is not byte order, so
  // this also checks that the order is kept.
  EXPECT_EQ(receipt->applied, GetParam().paths);
  EXPECT_EQ(to_json(*receipt), Json({{"applied", GetParam().paths}}));
  EXPECT_EQ(w.differing(w.pristine(), w.real()), GetParam().real_changed);
  EXPECT_EQ(w.differing(w.real(), w.project()), GetParam().still_differing);
  // The next review lists exactly what was left.
  auto next = w.review();
  ASSERT_TRUE(next);
  std::set<std::string> left;
  for (const auto& c : next->review.changes) left.insert(c.path);
  // A review lists files where diff lists whole folders, so the expected rest is worked out from
  // `changed()` and not from `still_differing`. Choosing only `src/main.c` leaves seven of the
  // eight paths, among them `lib/deep/extra.c` and not `lib`.
  std::set<std::string> expected_left;
  for (const auto& p : ApplyWorld::changed())
    if (std::find(GetParam().paths.begin(), GetParam().paths.end(), p) == GetParam().paths.end())
      expected_left.insert(p);
  EXPECT_EQ(left, expected_left);
}

// In each row the two sets split the same changes: what was applied leaves `still_differing` and
// enters `real_changed`. A new change in the fixture must be added to `still_differing` in every
// row that does not choose it.
INSTANTIATE_TEST_SUITE_P(
    Subsets, ApplyChosen,
    ::testing::Values(
        Chosen{"the C change",
               {"src/main.c"},
               {"src/main.c"},
               {"Makefile", "assets/logo.png", "include", "lib", "scripts/build.sh", "src/util.h", "test/more.test.js"}},
        Chosen{"a deletion and an added file in new folders",
               {"lib/deep/extra.c", "Makefile"},
               {"lib", "Makefile"},
               {"assets/logo.png", "include", "scripts/build.sh", "src/main.c", "src/util.h", "test/more.test.js"}},
        Chosen{"both halves of a rename and the binary",
               {"src/util.h", "include/util.h", "assets/logo.png"},
               {"src/util.h", "include", "assets/logo.png"},
               {"Makefile", "lib", "scripts/build.sh", "src/main.c", "test/more.test.js"}}));

// One refused apply. `setup` decides when the revision is taken: before its edit, to act on an
// outdated view, or with no edit at all, to test the path list alone.
struct Refusal {
  const char* name;
  // Answers the revision and paths to apply; may change the world first.
  std::function<std::pair<std::string, std::vector<std::string>>(ApplyWorld&)> setup;
  Code code;
  std::string message;  // or the conflict's path below the project
  // Stays empty when the file is gone from the project, as there is no content to give a revision
  // for.
  std::optional<std::string> current = std::nullopt;  // of a conflict
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class ApplyRefused : public ::testing::TestWithParam<Refusal> {};

// Shared by an outdated revision, an empty list and a list that is too long. The long case repeats
// one path 101 times and still expects this message and not the one for duplicates, so the length
// must be judged before the paths are.
constexpr const char* kReviewChanged = "The coding review changed; review the files again before Apply";
// Covers a repeated path, a path without a change and one that climbs out with `..`; in each case
// a valid path in the same request must not be written either.
constexpr const char* kUnreviewed = "Apply only reviewed changed paths";
const std::string kUserText = "int main(void) { return 1; } /* the user's */\n";

const std::vector<Refusal>& refusals() {
  // Built on the first call. `kUserText` has to be initialised by then, because two rows hash it.
  static const std::vector<Refusal> table = {
      {"the revision of an older review",
       [](ApplyWorld& w) {
         // The revision stands for the whole review: the later edit is to `README.md`, which is
         // not requested, yet applying `src/main.c` is refused.
         std::string old = w.revision();
         put_file(w.project() / "README.md", "changed after the review\n");
         return std::pair{old, std::vector<std::string>{"src/main.c"}};
       },
       Code::InvalidArgument, kReviewChanged},
      {"no paths", [](ApplyWorld& w) { return std::pair{w.revision(), std::vector<std::string>{}}; },
       Code::InvalidArgument, kReviewChanged},
      {"101 paths",
       [](ApplyWorld& w) { return std::pair{w.revision(), std::vector<std::string>(101, "src/main.c")}; },
       Code::InvalidArgument, kReviewChanged},
      {"the same path twice",
       [](ApplyWorld& w) { return std::pair{w.revision(), std::vector<std::string>{"Makefile", "src/main.c", "Makefile"}}; },
       Code::InvalidArgument, kUnreviewed},
      {"an unchanged path",
       [](ApplyWorld& w) { return std::pair{w.revision(), std::vector<std::string>{"src/main.c", "README.md"}}; },
       Code::InvalidArgument, kUnreviewed},
      {"a path that escapes",
       [](ApplyWorld& w) { return std::pair{w.revision(), std::vector<std::string>{"src/main.c", "../source/Makefile"}}; },
       Code::InvalidArgument, kUnreviewed},
      {"a file the user edited after the review",
       [](ApplyWorld& w) {
         // Editing the real project does not outdate the revision, so this row gets past that
         // check and is stopped by the file's content instead. `Makefile` stands before the
         // conflicting path and must still be there afterwards, so conflicts have to be found
         // before the first write.
         std::string seen = w.revision();
         put_file(w.real() / "src/main.c", kUserText);
         return std::pair{seen, std::vector<std::string>{"Makefile", "src/main.c", "lib/deep/extra.c"}};
       },
       Code::RevisionConflict, "src/main.c", revision_for_bytes(kUserText)},
      {"a deletion of a file the user already removed",
       [](ApplyWorld& w) {
         // `current` is left out of this row, so the conflict must carry no revision for the
         // missing file.
         std::string seen = w.revision();
         fs::remove(w.real() / "Makefile");
         return std::pair{seen, std::vector<std::string>{"src/main.c", "Makefile"}};
       },
       Code::RevisionConflict, "Makefile"},
      {"an added file the user made meanwhile",
       [](ApplyWorld& w) {
         // An added path is expected to be absent from the project; a file found there is a
         // conflict that reports that file's own revision.
         std::string seen = w.revision();
         put_file(w.real() / "lib/deep/extra.c", kUserText);
         return std::pair{seen, std::vector<std::string>{"src/main.c", "lib/deep/extra.c"}};
       },
       Code::RevisionConflict, "lib/deep/extra.c", revision_for_bytes(kUserText)},
  };
  return table;
}

TEST_P(ApplyRefused, NothingIsWritten) {
  const Refusal& c = GetParam();
  ApplyWorld w;
  auto [revision, paths] = c.setup(w);
  // A copy, because a successful apply updates `baseline_map` in place.
  const auto before_map = w.baseline_map;
  // What the project holds once the case has set it up, the user's edit
  // included: the refusal must keep exactly that.
  run_peer(w.dir.path(), {"cp", "-a", "source", "refused"});
  auto r = w.apply(revision, paths);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, c.code) << r.error().text();
  if (c.code == Code::RevisionConflict) {
    // The table holds paths relative to the project, while the error names the full path in
    // display form.
    EXPECT_EQ(r.error().path, display_path(w.real() / c.message));
    EXPECT_EQ(r.error().current_revision, c.current);
  } else {
    EXPECT_EQ(r.error().message, c.message);
  }
  EXPECT_EQ(w.differing(w.dir / "refused", w.real()), std::set<std::string>{});
  EXPECT_EQ(w.baseline_map, before_map);
  EXPECT_EQ(w.differing(w.pristine(), w.baseline()), std::set<std::string>{});
  EXPECT_EQ(w.persisted, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ApplyRefused, ::testing::ValuesIn(refusals()));

TEST(Apply, AfterAConflictTheOtherFilesStillApply) {
  ApplyWorld w;
  put_file(w.real() / "src/main.c", kUserText);
  const std::string seen = w.revision();
  ASSERT_FALSE(w.apply(seen, {"Makefile", "src/main.c"}));
  // The refused apply changed neither the working copy nor the baseline, so the same revision is
  // still good for a smaller request.
  auto rest = w.apply(seen, {"Makefile"});
  ASSERT_TRUE(rest) << rest.error().text();
  EXPECT_FALSE(fs::exists(w.real() / "Makefile"));
  EXPECT_EQ(read_file(w.real() / "src/main.c"), kUserText);
}

TEST(Apply, AReplacedProjectFolderIsRefused) {
  ApplyWorld w;
  const std::string seen = w.revision();
  // The original folder lives on under another name and an identical copy takes its place.
  // Contents and path both match, so only the identity recorded by the fixture can tell the two
  // apart. Neither folder may be written.
  fs::rename(w.real(), w.dir / "moved");
  run_peer(w.dir.path(), {"cp", "-a", "pristine", "source"});
  auto r = w.apply(seen, {"src/main.c"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "The selected project was replaced; select it again");
  EXPECT_EQ(w.differing(w.pristine(), w.real()), std::set<std::string>{});
  EXPECT_EQ(w.differing(w.pristine(), w.dir / "moved"), std::set<std::string>{});
}

TEST(Apply, AFailedWriteRestoresTheEarlierOnesNewestFirstAndReportsItsOwnError) {
  ApplyWorld w;
  const std::string seen = w.revision();
  // The third write (a new file whose folders apply makes) meets a file
  // another program put there after the checks.
  const fs::path third = w.real() / "lib/deep/extra.c";
  bool edited = false;
  std::vector<std::string> publishes_after;
  set_fs_step_hook([&](std::string_view step) {
    if (edited && (step == "Apply coding edit" || step == "Rename without replacement"))
      publishes_after.emplace_back(step);
    // True once apply has made `lib/deep` but not yet the file, which is while the third write is
    // being staged. By then `Makefile` is deleted and the image replaced, so there are two writes
    // to undo.
    if (!edited && step == "Stage coding edit" && fs::exists(third.parent_path()) && !fs::exists(third)) {
      edited = true;
      put_file(third, kUserText);
    }
    return 0;
  });
  auto r = w.apply(seen, {"Makefile", "assets/logo.png", "lib/deep/extra.c", "scripts/build.sh", "src/main.c"});
  // The hook refers to locals of this test, so it is cleared before an ASSERT can return and leave
  // it pointing at a dead frame.
  set_fs_step_hook({});
  ASSERT_TRUE(edited);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::RevisionConflict) << r.error().text();
  EXPECT_EQ(r.error().path, display_path(third));
  EXPECT_EQ(r.error().current_revision, revision_for_bytes(kUserText));
  // The replaced image goes back first, then the deleted Makefile returns.
  EXPECT_EQ(publishes_after, (std::vector<std::string>{"Apply coding edit", "Rename without replacement"}));
  // `lib` stays because the other program's file is in it; rollback takes back what apply wrote
  // and must not remove that file.
  EXPECT_EQ(w.differing(w.pristine(), w.real()), std::set<std::string>{"lib"});
  EXPECT_EQ(read_file(third), kUserText);
  EXPECT_EQ(w.persisted, 0);
}

TEST(Apply, ARolledBackDeletionComesBackWithItsPermissionBits) {
  ApplyWorld w;
  // An ordinary new file gets no execute bits, so 0754 can come back only if the rollback restores
  // the deleted file's own mode.
  ASSERT_EQ(::chmod((w.real() / "Makefile").c_str(), 0754), 0);
  const std::string seen = w.revision();
  const fs::path second = w.real() / "lib/deep/extra.c";
  set_fs_step_hook([&](std::string_view step) {
    // No flag is needed: once the file exists the condition is false, so it is written a single
    // time.
    if (step == "Stage coding edit" && fs::exists(second.parent_path()) && !fs::exists(second))
      put_file(second, kUserText);
    return 0;
  });
  auto r = w.apply(seen, {"Makefile", "lib/deep/extra.c"});
  set_fs_step_hook({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, Code::RevisionConflict) << r.error().text();
  EXPECT_EQ(read_file(w.real() / "Makefile"), read_file(w.pristine() / "Makefile"));
  struct stat st{};
  ASSERT_EQ(::stat((w.real() / "Makefile").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0754u);
}

TEST(Apply, AFailedPersistLeavesTheProjectAppliedAndSaysSo) {
  ApplyWorld w;
  // Persisting comes after the project and the baseline are written. Its error therefore reaches
  // the caller while both, and the map, already hold the new state; nothing is rolled back.
  w.persist_answer = fail(NativeError::io_errno("Write coding reference", w.dir / "ref.json", EIO));
  auto r = w.apply(w.revision(), ApplyWorld::changed());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().operation, "Write coding reference");
  EXPECT_EQ(w.differing(w.real(), w.project()), std::set<std::string>{});
  EXPECT_EQ(w.baseline_map, sha256sum_map(w.project()));
}

}  // namespace
}  // namespace velmar::test
