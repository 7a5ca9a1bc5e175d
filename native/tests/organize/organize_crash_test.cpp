// Organizing stopped dead at each of its file-system steps, and failed with
// EIO at each of them, then recovery: the library is exactly as it was
// (its manifest: bytes, modes, owners, times, attributes) with the old app
// state, or exactly the organized library with the new one; no document is
// lost, nothing private is left, the root carries no sentinel, and a second
// pass changes nothing. Recovery is itself stopped and failed at each of its
// steps and run again. Run with TMPDIR on tmpfs as well as on disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "organize/organize_fixture.hpp"
#include "project_layout/crash_points.hpp"
#include "project_layout/layout_gate.hpp"
#include "support/temp_dir.hpp"

namespace velmar::organize {
namespace {

namespace fs = std::filesystem;
namespace crash = project_layout::test;
using test::OrganizeWorld;
using test::read_file;

class OrganizeCrash : public ::testing::Test {
 protected:
  struct World {
    std::unique_ptr<OrganizeWorld> w;
    OrganizeRequest request;
    std::vector<layout_relocation::RecoveryManifestEntry> before;  // times are this world's own
  };
  World fresh_world() {
    World world{std::make_unique<OrganizeWorld>(tmp.path() / std::to_string(next++)), {}, {}};
    world.request = world.w->request();
    world.before = world.w->manifest();
    return world;
  }
  static std::function<std::string()> operation(const World& world) {
    return [&world] { return world.w->run(world.request); };
  }
  // Fresh worlds organized and stopped at step `first`, then each one step
  // later than the one before (`step_by` 1) or all at the same step (0).
  crash::StoppedWorlds<World> stopped_worlds(std::size_t first, std::size_t step_by, std::size_t batch) {
    return {[this] { return fresh_world(); }, [](const World& world) { return operation(world); }, first, step_by,
            batch};
  }
  static std::function<std::string()> recovery(const World& world) {
    return [&world] {
      auto r = project_layout::recover_pending_layout_transactions(world.w->root, world.w->app_state);
      return r ? std::string() : r.error().text();
    };
  }

  // Exactly before (manifest and tree, old app state) or after (tree, new
  // app state); nothing private, no sentinel; a second pass changes nothing.
  void expect_settled(const World& world, const std::string& where) {
    SCOPED_TRACE(where);
    const OrganizeWorld& w = *world.w;
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
    EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
    const std::string state = read_file(w.app_state);
    // Listed once: the settled tree is both what is compared and what the
    // second pass must leave (the recovery copies below are only read).
    const auto settled = w.tree();
    if (state == test::kOldState) {
      EXPECT_EQ(settled, before_tree);
      EXPECT_EQ(w.manifest(), world.before);
    } else {
      EXPECT_EQ(state, test::kNewState);
      EXPECT_EQ(settled, after_tree);
    }
    // Every recovery copy that has a journal holds the library as it was,
    // unless recovery exchanged it with the interrupted one (which keeps
    // its sentinel).
    for (const auto& copy : w.recovery_folders())
      if (fs::exists(copy / "organize-journal.json") && OrganizeWorld::sentinels_of(copy / "Velmar").empty()) {
        EXPECT_EQ(project_layout::test::tree_of(copy / "Velmar"), before_tree);
      }
    EXPECT_EQ(recovery_of(w), "");
    EXPECT_EQ(w.tree(), settled);
  }
  static std::string recovery_of(const OrganizeWorld& w) {
    auto r = project_layout::recover_pending_layout_transactions(w.root, w.app_state);
    return r ? std::string() : r.error().text();
  }

  // What the answer of a failed (not stopped) run must leave, by outcome.
  void expect_outcome(const World& world, const std::string& answer, const std::string& where) {
    SCOPED_TRACE(where);
    const OrganizeWorld& w = *world.w;
    if (answer.empty()) {
      EXPECT_EQ(read_file(w.app_state), test::kNewState);  // F
      EXPECT_EQ(w.recovery_folders().size(), 1u);
      return;
    }
    EXPECT_EQ(read_file(w.app_state), test::kOldState);
    if (answer.find("Rollback also failed") != std::string::npos) {  // E: left to recovery
      EXPECT_NE(answer.find("Use the recovery copy at "), std::string::npos);
      return;
    }
    if (answer.find("The filesystem changes were rolled back") != std::string::npos) {  // D
      EXPECT_EQ(w.manifest(), world.before);
      EXPECT_EQ(w.recovery_folders().size(), 1u);
      EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
      return;
    }
    if (answer.find("Removing the durable mutation sentinel also failed") != std::string::npos) return;  // C'
    // A, B or C: the library untouched; only a copy whose journal is durable stays.
    EXPECT_EQ(w.manifest(), world.before);
    EXPECT_EQ(w.sentinels(), std::vector<std::string>{});
    for (const auto& copy : w.recovery_folders()) EXPECT_TRUE(fs::exists(copy / "organize-journal.json"));
  }

  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::MemoryWithUserXattrs};
  int next = 0;
  std::map<std::string, std::string> before_tree, after_tree;
};

TEST_F(OrganizeCrash, EveryStopAndEveryFailedStepSettlesBeforeOrAfter) {
  {
    auto world = fresh_world();
    before_tree = world.w->tree();
    ASSERT_EQ(crash::run_with_crash_point(std::nullopt, operation(world)).answer, "");
    after_tree = world.w->tree();
    ASSERT_NE(before_tree, after_tree);
  }
  std::size_t stops = 0, recovery_stops = 0, recovery_failures = 0;
  std::set<std::string> named_steps;
  auto in_turn = stopped_worlds(1, 1, 8);
  std::size_t worlds_per_step = 8;  // what the last named step's recovery used
  for (std::size_t n = 1;; ++n) {
    auto [world, run] = in_turn.take();
    if (!run.crashed) {
      ASSERT_EQ(run.answer, "");
      break;
    }
    ++stops;
    const std::string stop = "stopped at step " + std::to_string(n) + " (" + run.steps.back() + ")";
    EXPECT_EQ(recovery(world)(), "") << stop;
    expect_settled(world, stop);
    // Recovery is stopped and failed inside itself at the first stop of each
    // named step; later calls of the same step leave the same kind of state.
    if (!named_steps.insert(run.steps.back()).second) continue;
    auto at_n = stopped_worlds(n, 0, worlds_per_step);
    auto stopped_at_n = [&] {
      auto [again, organize_run] = at_n.take();
      EXPECT_TRUE(organize_run.crashed);
      EXPECT_EQ(organize_run.steps.size(), n);
      return std::move(again);
    };
    for (std::size_t m = 1;; ++m) {
      const World again = stopped_at_n();
      auto stopped = crash::run_with_crash_point(m, recovery(again));
      if (!stopped.crashed) {
        worlds_per_step = 2 * m;  // the failing loop below takes as many again
        break;
      }
      ++recovery_stops;
      const std::string where = stop + ", recovery stopped at step " + std::to_string(m) + " (" + stopped.steps.back() + ")";
      EXPECT_EQ(recovery(again)(), "") << where;
      expect_settled(again, where);
    }
    recovery_failures += crash::for_each_failing_step(
        EIO, stopped_at_n,
        [&](const World& s) { return recovery(s); },
        [&](const World& s, const std::string& step, const std::string&, std::size_t m) {
          const std::string where = stop + ", recovery failed at step " + std::to_string(m) + " (" + step + ")";
          EXPECT_EQ(recovery(s)(), "") << where;
          expect_settled(s, where);
        });
  }
  EXPECT_GT(stops, 20u);

  const std::size_t failures = crash::for_each_failing_step(
      EIO, [&] { return fresh_world(); }, [&](const World& world) { return operation(world); },
      [&](const World& world, const std::string& step, const std::string& answer, std::size_t n) {
        const std::string where = "failed at step " + std::to_string(n) + " (" + step + "): " + answer;
        expect_outcome(world, answer, where);
        EXPECT_EQ(recovery(world)(), "") << where;
        expect_settled(world, where);
      });
  std::printf("organize: %zu crash points (%zu named steps), %zu more inside recovery, %zu failed recovery steps, %zu "
              "failed steps\n",
              stops, named_steps.size(), recovery_stops, recovery_failures, failures);
}

}  // namespace
}  // namespace velmar::organize
