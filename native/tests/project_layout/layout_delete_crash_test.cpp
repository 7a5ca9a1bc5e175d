// A deletion stopped dead at every file-system step, then the root gate's
// recovery: the disk and appstate.json show exactly the state before or
// after the deletion, no document lost or changed, no private folder left.
// Recovery is stopped at each of its own steps too and run again. A note the
// user saves before recovery is never lost and never blocks the root, nor
// does a folder of theirs at the old place once the deletion committed.
#include <gtest/gtest.h>

#include <cstdio>

#include "project_layout/crash_points.hpp"
#include "project_layout/deletion_fixture.hpp"
#include "project_layout/meanwhile_file.hpp"
#include "project_layout/private_transaction.hpp"
#include "project_layout/recovery_gate.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using test::DeletionWorld;
using test::Target;

struct DeletionScenario {
  const char* name;
  Target target;
};

class DeletionCrash : public ::testing::TestWithParam<DeletionScenario> {
 protected:
  void SetUp() override {
    DeletionWorld w = fresh_world();
    before_tree = w.tree();
    auto whole = test::run_with_crash_point(std::nullopt, deletion(w));
    ASSERT_EQ(whole.answer, "");
    after_tree = w.tree();
    ASSERT_FALSE(fs::exists(w.folder(GetParam().target)));
  }

  // Each world's own tokens, as the page read them before the deletion.
  DeletionWorld fresh_world() {
    DeletionWorld w(gate.runs() / std::to_string(next++));
    tokens_before[w.root] = w.parent_tokens();
    return w;
  }

  std::function<std::string()> deletion(const DeletionWorld& w) {
    return [&w, t = GetParam().target] {
      auto r = w.remove(t);
      return r ? std::string() : r.error().text();
    };
  }

  std::function<std::string()> recovery(const DeletionWorld& w) {
    return [this, &w] { return gate.recover(w.root, w.app_state); };
  }

  // Exactly before (tree, the tokens the page holds, old app state) or
  // exactly after, and nothing private left beside the root.
  void expect_before_or_after(const DeletionWorld& w, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(w.private_folders().empty());
    const std::string state = test::read_file(w.app_state);
    if (state == test::kStateBefore) {
      EXPECT_EQ(w.tree(), before_tree);
      EXPECT_EQ(w.parent_tokens(), tokens_before[w.root]);
    } else {
      EXPECT_EQ(state, test::kStateAfter);
      EXPECT_EQ(w.tree(), after_tree);
    }
  }

  // With a journal published, an app state that is neither the old nor the
  // new one is refused and nothing is touched; the real state then resumes.
  void expect_third_state_refused(const DeletionWorld& w, const std::string& where) {
    const std::string prefix = lifecycle_transaction_prefix(w.root);
    const auto folders = w.private_folders();
    auto journalled = std::find_if(folders.begin(), folders.end(), [&](const fs::path& f) {
      return f.filename().string().starts_with(prefix) && fs::exists(f / kLifecycleJournalName);
    });
    if (journalled == folders.end()) return;
    const std::string state = test::read_file(w.app_state);
    const auto tree = w.tree();
    test::write_file(w.app_state, test::kStateElsewhere);
    EXPECT_NE(recovery(w)().find("matches neither"), std::string::npos) << where;
    EXPECT_EQ(w.tree(), tree) << where;
    EXPECT_TRUE(fs::exists(*journalled / kLifecycleJournalName)) << where;
    test::write_file(w.app_state, state);
  }

  void expect_settled(const DeletionWorld& w) {
    const auto tree = w.tree();
    const auto tokens = w.parent_tokens();
    EXPECT_EQ(recovery(w)(), "");
    EXPECT_EQ(w.tree(), tree);
    EXPECT_EQ(w.parent_tokens(), tokens);
  }

  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  test::RecoveryGate gate{tmp.path()};
  int next = 0;
  std::map<std::string, std::string> before_tree, after_tree;
  std::map<fs::path, std::map<std::string, std::string>> tokens_before;
};

TEST_P(DeletionCrash, EveryStopRecoversToTheStateBeforeOrAfter) {
  std::size_t recovery_points = 0, recovery_failures = 0;
  std::size_t worlds_per_stop = 8;
  const std::size_t delete_points = test::for_each_crash_point(
      [&] { return fresh_world(); }, [&](const DeletionWorld& w) { return deletion(w); },
      [&](const DeletionWorld& w, const test::CrashRun& run, std::size_t n) {
        const std::string stop = "deletion stopped at step " + std::to_string(n) + " (" + run.steps.back() + ")";
        test::StoppedWorlds<DeletionWorld> at_n([&] { return fresh_world(); },
                                               [&](const DeletionWorld& again) { return deletion(again); }, n, 0,
                                               worlds_per_stop);
        auto stopped_at_n = [&] {
          auto [again, deletion_run] = at_n.take();
          EXPECT_TRUE(deletion_run.crashed);
          EXPECT_EQ(deletion_run.steps.size(), n);
          return again;
        };
        const std::size_t taken_before = recovery_points;
        // The recovery of this stop, itself stopped at each of its steps.
        recovery_points += test::for_each_crash_point(
            stopped_at_n,
            [&](const DeletionWorld& again) { return recovery(again); },
            [&](const DeletionWorld& again, const test::CrashRun& stopped, std::size_t m) {
              const std::string where = stop + ", recovery stopped at step " + std::to_string(m) + " (" +
                                        stopped.steps.back() + ")";
              EXPECT_EQ(recovery(again)(), "") << where;
              expect_before_or_after(again, where);
            },
            [&](const DeletionWorld& again, const test::CrashRun& whole) {
              EXPECT_EQ(whole.answer, "") << stop;
              expect_before_or_after(again, stop + ", recovery unstopped");
            });
        // The recovery of this stop, with each of its steps failing instead:
        // whatever it did, the next pass finishes the job.
        // Both loops take one world more than recovery has steps, and the
        // two cases below one each: the next stop's batch is sized to match.
        worlds_per_stop = 2 * (recovery_points - taken_before + 1) + 2;
        recovery_failures += test::for_each_failing_step(
            EIO, stopped_at_n,
            [&](const DeletionWorld& again) { return recovery(again); },
            [&](const DeletionWorld& again, const std::string& step, const std::string&, std::size_t m) {
              const std::string where = stop + ", recovery failed at step " + std::to_string(m) + " (" + step + ")";
              EXPECT_EQ(recovery(again)(), "") << where;
              expect_before_or_after(again, where);
            });
        // The same stop with a note saved into the folder before recovery.
        {
          DeletionWorld noted = stopped_at_n();
          test::save_meanwhile(noted.root, noted.folder(GetParam().target), noted.private_folders());
          test::expect_meanwhile_kept(noted.base, noted.root, noted.app_state, recovery(noted),
                                      stop + ", a note saved meanwhile");
        }
        // The same stop with a folder of the user's made at the deleted
        // folder's place while it is free: never touched, and once the
        // deletion committed, recovery settles past it.
        {
          DeletionWorld theirs = stopped_at_n();
          const fs::path place = theirs.folder(GetParam().target);
          if (!fs::exists(place)) {
            const std::string where = stop + ", the user's folder made at its place";
            fs::create_directory(place);
            test::write_file(place / "theirs.md", "theirs");
            const auto made = theirs.tree();
            const bool committed = test::read_file(theirs.app_state) == test::kStateAfter;
            const std::string answer = recovery(theirs)();
            EXPECT_EQ(test::read_file(place / "theirs.md"), "theirs") << where;
            if (committed) {
              // Once the quarantine is gone, a folder with a note there looks
              // like one an earlier recovery kept, and may be told as such.
              if (!answer.empty()) {
                EXPECT_NE(answer.find("kept as an ordinary folder"), std::string::npos) << where << ": " << answer;
              }
              EXPECT_EQ(recovery(theirs)(), "") << where;
              EXPECT_EQ(theirs.tree(), made) << where;
              EXPECT_TRUE(theirs.private_folders().empty()) << where;
              EXPECT_EQ(test::later_layout_command(theirs.root, theirs.app_state), "") << where;
            }
          }
        }
        expect_third_state_refused(w, stop);
        EXPECT_EQ(recovery(w)(), "") << stop;
        expect_before_or_after(w, stop);
        expect_settled(w);
      },
      [&](const DeletionWorld&, const test::CrashRun& whole) { EXPECT_EQ(whole.answer, ""); }, 8);
  EXPECT_GT(delete_points, 10u);
  std::printf("%s deletion: %zu crash points covered, %zu more inside recovery, %zu failed recovery steps\n",
              GetParam().name, delete_points, recovery_points, recovery_failures);
}

INSTANTIATE_TEST_SUITE_P(Placements, DeletionCrash,
                         ::testing::Values(DeletionScenario{"Project", Target::Project},
                                           DeletionScenario{"RootGroup", Target::RootGroup},
                                           DeletionScenario{"NestedGroup", Target::NestedGroup}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::project_layout
