// A creation stopped dead at every file-system step, then the root gate's
// recovery: the disk and appstate.json show exactly the state before or
// after the creation, with no private folder left. Recovery itself is also
// stopped at each of its steps and run again. A note the user saves before
// recovery, or a folder of theirs at the new folder's place, is never lost
// and never blocks the root.
#include <gtest/gtest.h>

#include <cstdio>

#include "project_layout/crash_points.hpp"
#include "project_layout/creation_fixture.hpp"
#include "project_layout/meanwhile_file.hpp"
#include "project_layout/recovery_gate.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

using test::Made;

struct CreationScenario {
  const char* name;
  Made made;
};

void PrintTo(const CreationScenario& s, std::ostream* os) { *os << s.name; }

class CreationCrash : public ::testing::TestWithParam<CreationScenario> {
 protected:
  test::CreationWorld fresh_world() { return test::CreationWorld(gate.runs() / std::to_string(next++)); }

  std::function<std::string()> creation(const test::CreationWorld& w) {
    return [&w, made = GetParam().made] { return w.create(made); };
  }

  std::function<std::string()> recovery(const test::CreationWorld& w) {
    return [this, &w] { return gate.recover(w.root, w.app_state); };
  }

  fs::path created(const test::CreationWorld& w) {
    switch (GetParam().made) {
      case Made::Project: return w.root / "New -- Project";
      case Made::RootGroup: return w.root / "New -- Folder";
      case Made::NestedGroup: return w.project / "New -- Folder";
    }
    return {};
  }

  struct Tokens {
    std::string root, project;
  };
  static Tokens tokens(const test::CreationWorld& w) { return {w.token(w.root), w.token(w.project)}; }

  // A world with the parent tokens it had before its creation was stopped.
  struct Stopped {
    test::CreationWorld world;
    Tokens before;
  };
  // Fresh worlds whose creation is stopped at step `first`, then each one
  // step later than the one before (`step_by` 1) or all at the same step (0).
  test::StoppedWorlds<Stopped> stopped_worlds(std::size_t first, std::size_t step_by, std::size_t batch) {
    return {[this] {
              Stopped s{fresh_world(), {}};
              s.before = tokens(s.world);
              return s;
            },
            [this](const Stopped& s) { return creation(s.world); }, first, step_by, batch};
  }

  // Exactly the state before (tree, parent tokens, old app state) or after.
  void expect_before_or_after(const test::CreationWorld& w, const Tokens& before, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(w.private_folders().empty());
    const std::string state = test::read_file(w.app_state);
    if (state == test::kOldState) {
      EXPECT_EQ(w.tree(), before_tree);
      EXPECT_EQ(w.token(w.root), before.root);
      EXPECT_EQ(w.token(w.project), before.project);
    } else {
      EXPECT_EQ(state, test::kNewState);
      EXPECT_EQ(w.tree(), after_tree);
    }
  }

  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  test::RecoveryGate gate{tmp.path()};
  int next = 0;
  std::map<std::string, std::string> before_tree, after_tree;
};

TEST_P(CreationCrash, EveryStopRecoversToTheStateBeforeOrAfter) {
  {
    auto w = fresh_world();
    before_tree = w.tree();
    auto whole = test::run_with_crash_point(std::nullopt, creation(w));
    ASSERT_EQ(whole.answer, "");
    after_tree = w.tree();
    ASSERT_TRUE(fs::is_directory(created(w)));
  }
  std::size_t create_points = 0, recovery_points = 0, recovery_failures = 0;
  auto in_turn = stopped_worlds(1, 1, 8);
  std::size_t worlds_per_stop = 8;  // what the last stop's recovery checks used
  for (std::size_t n = 1;; ++n) {
    auto [stopped_world, run] = in_turn.take();
    const test::CreationWorld& w = stopped_world.world;
    const Tokens& before = stopped_world.before;
    if (!run.crashed) {
      ASSERT_EQ(run.answer, "");
      break;
    }
    ++create_points;
    const std::string stop = "creation stopped at step " + std::to_string(n) + " (" + run.steps.back() + ")";

    auto at_n = stopped_worlds(n, 0, worlds_per_stop);
    auto stopped_at_n = [&] {
      auto [again, creation_run] = at_n.take();
      EXPECT_TRUE(creation_run.crashed);
      EXPECT_EQ(creation_run.steps.size(), n);
      return again;
    };
    // Stop the recovery too, at each of its steps, before recovering fully.
    for (std::size_t m = 1;; ++m) {
      const Stopped stopped_again = stopped_at_n();
      const test::CreationWorld& again = stopped_again.world;
      const Tokens& again_before = stopped_again.before;
      auto stopped = test::run_with_crash_point(m, recovery(again));
      if (!stopped.crashed) {
        EXPECT_EQ(stopped.answer, "") << stop;
        expect_before_or_after(again, again_before, stop + ", recovery unstopped");
        // The failing loop takes as many again, the two cases below one each.
        worlds_per_stop = 2 * m + 2;
        break;
      }
      ++recovery_points;
      EXPECT_EQ(recovery(again)(), "") << stop << ", recovery stopped at " << stopped.steps.back();
      expect_before_or_after(again, again_before, stop + ", recovery stopped at step " + std::to_string(m) + " (" +
                                        stopped.steps.back() + ")");
    }

    // The same recovery with each of its steps failing instead: whatever it
    // did, the next pass finishes the job.
    recovery_failures += test::for_each_failing_step(
        EIO, stopped_at_n,
        [&](const Stopped& again) { return recovery(again.world); },
        [&](const Stopped& again, const std::string& step, const std::string&, std::size_t m) {
          const std::string where = stop + ", recovery failed at step " + std::to_string(m) + " (" + step + ")";
          EXPECT_EQ(recovery(again.world)(), "") << where;
          expect_before_or_after(again.world, again.before, where);
        });

    // The same stop with a note saved into the new folder before recovery.
    {
      const test::CreationWorld noted = stopped_at_n().world;
      test::save_meanwhile(noted.root, created(noted), noted.private_folders());
      test::expect_meanwhile_kept(noted.base, noted.root, noted.app_state, recovery(noted),
                                  stop + ", a note saved meanwhile");
    }

    // The same stop with a folder of the user's made at the new folder's
    // place while it was free: recovery never touches it and settles.
    {
      const Stopped mine = stopped_at_n();
      const test::CreationWorld& theirs = mine.world;
      const fs::path place = created(theirs);
      if (!fs::exists(place)) {
        const std::string where = stop + ", the user's folder made at its place";
        fs::create_directory(place);
        test::write_file(place / "theirs.md", "theirs");
        const auto made = theirs.tree();
        EXPECT_EQ(recovery(theirs)(), "") << where;
        EXPECT_EQ(theirs.tree(), made) << where;
        EXPECT_TRUE(theirs.private_folders().empty()) << where;
        EXPECT_EQ(test::read_file(theirs.app_state), test::kOldState) << where;
        EXPECT_EQ(test::later_layout_command(theirs.root, theirs.app_state), "") << where;
      }
    }

    EXPECT_EQ(recovery(w)(), "") << stop;
    expect_before_or_after(w, before, stop);
    // A second pass finds nothing left to do.
    const auto settled = w.tree();
    const auto settled_root = w.token(w.root);
    EXPECT_EQ(recovery(w)(), "");
    EXPECT_EQ(w.tree(), settled);
    EXPECT_EQ(w.token(w.root), settled_root);
  }
  EXPECT_GT(create_points, 10u);
  std::printf("%s creation: %zu crash points covered, %zu more inside recovery, %zu failed recovery steps\n",
              GetParam().name, create_points, recovery_points, recovery_failures);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreationCrash,
                         ::testing::Values(CreationScenario{"Project", Made::Project}, CreationScenario{"RootGroup", Made::RootGroup},
                                           CreationScenario{"NestedGroup", Made::NestedGroup}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::project_layout
