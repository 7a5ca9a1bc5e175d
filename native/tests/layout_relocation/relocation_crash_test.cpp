// Every move and adoption stopped dead at each of its file-system steps, and
// failed with EIO at each of them, then the root gate's recovery: the disk
// and appstate.json show exactly the state before or after, byte for byte,
// with every folder's entry token as before when it rolled back, and no
// private folder left. Recovery is itself stopped and failed at each of its
// steps and run again, and a second pass changes nothing. A folder the user
// makes at one of the move's places before recovery is never touched, loses
// nothing and never blocks the root.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "layout_relocation/relocation_fixture.hpp"
#include "project_layout/crash_points.hpp"
#include "project_layout/meanwhile_file.hpp"
#include "project_layout/recovery_gate.hpp"
#include "support/temp_dir.hpp"

namespace velmar::layout_relocation {
namespace {

namespace fs = std::filesystem;
namespace crash = project_layout::test;
using test::Move;
using test::RelocationWorld;

struct MoveCase {
  const char* name;
  Move move;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

// The entry token of the root and of every folder beneath it.
std::map<std::string, std::string> folder_tokens(const RelocationWorld& w) {
  std::map<std::string, std::string> out{{"", w.token(w.root)}};
  for (const auto& e : fs::recursive_directory_iterator(w.root))
    if (e.is_directory()) out[e.path().lexically_relative(w.root).string()] = w.token(e.path());
  return out;
}

class RelocationCrash : public ::testing::TestWithParam<MoveCase> {
 protected:
  RelocationWorld fresh_world() { return RelocationWorld(gate.runs() / std::to_string(next++)); }

  std::function<std::string()> operation(const RelocationWorld& w) {
    return [&w, move = GetParam().move] { return w.run(move); };
  }
  std::function<std::string()> recovery(const RelocationWorld& w) {
    return [this, &w] { return gate.recover(w.root, w.app_state); };
  }

  struct Before {
    std::map<std::string, std::string> tokens;
  };
  // A fresh world with its folders' tokens from before the move.
  struct Fresh {
    RelocationWorld world;
    Before before;
  };
  Fresh fresh() {
    Fresh f{fresh_world(), {}};
    f.before.tokens = folder_tokens(f.world);
    return f;
  }
  // Fresh worlds whose move is stopped at step `first`, then each one step
  // later than the one before (`step_by` 1) or all at the same step (0).
  crash::StoppedWorlds<Fresh> stopped_worlds(std::size_t first, std::size_t step_by, std::size_t batch) {
    return {[this] { return fresh(); }, [this](const Fresh& f) { return operation(f.world); }, first, step_by, batch};
  }

  // Exactly the state before (tree, every folder's token, old app state) or
  // after (tree, new app state), nothing private left, and a second pass
  // changes nothing.
  void expect_settled(const RelocationWorld& w, const Before& before, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
    const std::string state = test::read_file(w.app_state);
    // Listed once: the settled state is both what is compared and what the
    // second pass must leave.
    const auto settled_tree = w.tree();
    const auto settled_tokens = folder_tokens(w);
    if (state == test::kOldState) {
      EXPECT_EQ(settled_tree, before_tree);
      EXPECT_EQ(settled_tokens, before.tokens);
    } else {
      EXPECT_EQ(state, test::kNewState);
      EXPECT_EQ(settled_tree, after_tree);
    }
    EXPECT_EQ(gate.recover(w.root, w.app_state), "");
    EXPECT_EQ(w.tree(), settled_tree);
    EXPECT_EQ(folder_tokens(w), settled_tokens);
  }

  // Every file's bytes under the root, however placed.
  static std::multiset<std::string> contents(const std::map<std::string, std::string>& tree) {
    std::multiset<std::string> out;
    for (const auto& [path, bytes] : tree)
      if (bytes != "/") out.insert(bytes);
    return out;
  }

  // A folder of the user's made at `at` before recovery: recovery answers,
  // leaves the folder and its file as they are, leaves nothing private,
  // loses no file (all hold the bytes of before or of after, as the app
  // state says) and lets the next layout command run.
  void expect_user_folder_kept(const RelocationWorld& w, const fs::path& at, const std::string& where) {
    SCOPED_TRACE(where);
    fs::create_directory(at);
    test::write_file(at / "theirs.txt", "theirs");
    EXPECT_EQ(recovery(w)(), "");
    EXPECT_EQ(test::read_file(at / "theirs.txt"), "theirs");
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
    auto settled = w.tree();
    auto expected = contents(test::read_file(w.app_state) == test::kOldState ? before_tree : after_tree);
    expected.insert("theirs");
    EXPECT_EQ(contents(settled), expected);
    EXPECT_EQ(recovery(w)(), "");
    EXPECT_EQ(w.tree(), settled);
    EXPECT_EQ(project_layout::test::later_layout_command(w.root, w.app_state), "");
  }

  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  crash::RecoveryGate gate{tmp.path()};
  int next = 0;
  std::map<std::string, std::string> before_tree, after_tree;
};

TEST_P(RelocationCrash, EveryStopAndEveryFailedStepSettlesBeforeOrAfter) {
  {
    auto w = fresh_world();
    before_tree = w.tree();
    ASSERT_EQ(crash::run_with_crash_point(std::nullopt, operation(w)).answer, "");
    after_tree = w.tree();
    ASSERT_NE(before_tree, after_tree);
    ASSERT_EQ(test::read_file(w.app_state), test::kNewState);
    EXPECT_EQ(w.private_folders(), std::vector<fs::path>{});
  }
  std::size_t stops = 0, recovery_stops = 0, recovery_failures = 0, user_folders = 0;
  std::set<std::string> named_steps;
  auto in_turn = stopped_worlds(1, 1, 8);
  std::size_t worlds_per_step = 8;  // what the last named step's recovery used
  for (std::size_t n = 1;; ++n) {
    auto [stopped_world, run] = in_turn.take();
    const RelocationWorld& w = stopped_world.world;
    const Before& before = stopped_world.before;
    if (!run.crashed) {
      ASSERT_EQ(run.answer, "");
      break;
    }
    ++stops;
    const std::string stop = std::string(GetParam().name) + " stopped at step " + std::to_string(n) + " (" +
                             run.steps.back() + ")";
    // The same stop with a folder of the user's made at each free place the
    // move leaves or takes: recovery never touches it and settles.
    for (const fs::path& place : w.places(GetParam().move)) {
      if (fs::exists(fs::symlink_status(place))) continue;
      auto [mine, mine_run] = stopped_worlds(n, 0, 1).take();
      ASSERT_TRUE(mine_run.crashed);
      const RelocationWorld& theirs = mine.world;
      const fs::path at = theirs.root / place.lexically_relative(w.root);
      expect_user_folder_kept(theirs, at, stop + ", the user's folder made at " + place.lexically_relative(w.root).string());
      ++user_folders;
    }

    EXPECT_EQ(recovery(w)(), "") << stop;
    expect_settled(w, before, stop);
    // Recovery is stopped and failed inside itself at the first stop of each
    // named step; later calls of the same step leave the same kind of state.
    if (!named_steps.insert(run.steps.back()).second) continue;

    // Recovery stopped at each of its own steps, then run again.
    auto at_n = stopped_worlds(n, 0, worlds_per_step);
    for (std::size_t m = 1;; ++m) {
      auto [stopped_again, move_run] = at_n.take();
      const RelocationWorld& again = stopped_again.world;
      const Before& again_before = stopped_again.before;
      ASSERT_TRUE(move_run.crashed);
      ASSERT_EQ(move_run.steps.size(), n);
      auto stopped = crash::run_with_crash_point(m, recovery(again));
      if (!stopped.crashed) {
        EXPECT_EQ(stopped.answer, "") << stop;
        expect_settled(again, again_before, stop + ", recovery unstopped");
        worlds_per_step = 2 * m;  // the failing loop below takes as many again
        break;
      }
      ++recovery_stops;
      EXPECT_EQ(recovery(again)(), "") << stop << ", recovery stopped at " << stopped.steps.back();
      expect_settled(again, again_before, stop + ", recovery stopped at step " + std::to_string(m) + " (" +
                                              stopped.steps.back() + ")");
    }

    // Recovery failing with EIO at each of its steps: the next pass settles it.
    recovery_failures += crash::for_each_failing_step(
        EIO,
        [&] {
          auto [s, move_run] = at_n.take();
          EXPECT_TRUE(move_run.crashed);
          EXPECT_EQ(move_run.steps.size(), n);
          return s;
        },
        [&](const Fresh& s) { return recovery(s.world); },
        [&](const Fresh& s, const std::string& step, const std::string&, std::size_t m) {
          const std::string where = stop + ", recovery failed at step " + std::to_string(m) + " (" + step + ")";
          EXPECT_EQ(recovery(s.world)(), "") << where;
          expect_settled(s.world, s.before, where);
        });
  }
  EXPECT_GT(stops, 10u);

  // The operation itself failing with EIO at each step: it answers an error
  // and leaves the state before (or commits), and recovery has nothing left
  // that it cannot settle.
  const std::size_t failures = crash::for_each_failing_step(
      EIO, [&] { return fresh(); },
      [&](const Fresh& f) { return operation(f.world); },
      [&](const Fresh& f, const std::string& step, const std::string& answer, std::size_t n) {
        const std::string where = std::string(GetParam().name) + " failed at step " + std::to_string(n) + " (" + step +
                                  "): " + answer;
        if (answer.empty()) {
          EXPECT_EQ(test::read_file(f.world.app_state), test::kNewState) << where;
        }
        EXPECT_EQ(recovery(f.world)(), "") << where;
        expect_settled(f.world, f.before, where);
      });
  std::printf("%s: %zu crash points (%zu named steps), %zu more inside recovery, %zu failed recovery steps, %zu failed "
              "steps, %zu folders of the user's at the move's places\n",
              GetParam().name, stops, named_steps.size(), recovery_stops, recovery_failures, failures, user_folders);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, RelocationCrash,
    ::testing::Values(MoveCase{"RenameProject", Move::RenameProject}, MoveCase{"GroupIntoProject", Move::GroupIntoProject},
                      MoveCase{"GroupToRoot", Move::GroupToRoot}, MoveCase{"FileToRoot", Move::FileToRoot},
                      MoveCase{"FileIntoGroup", Move::FileIntoGroup}, MoveCase{"FileIntoProject", Move::FileIntoProject},
                      MoveCase{"Archive", Move::Archive}, MoveCase{"Unarchive", Move::Unarchive},
                      MoveCase{"AdoptAtRoot", Move::AdoptAtRoot}, MoveCase{"AdoptIntoProject", Move::AdoptIntoProject},
                      MoveCase{"AdoptFromOutside", Move::AdoptFromOutside},
                      MoveCase{"AdoptPaths", Move::AdoptPaths}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::layout_relocation
