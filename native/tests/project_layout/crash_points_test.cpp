// The crash harness that stops several bodies together in one child: each
// stops dead at its own step (the step itself never runs), bodies that
// finish answer, and the stops of one body do not count another's steps.
#include "project_layout/crash_points.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;

// Writes files "1", "2", ... "count" in `dir`, each as a step of its own.
std::function<std::string()> numbered_files(const fs::path& dir, int count) {
  return [dir, count] {
    for (int i = 1; i <= count; ++i)
      if (int err = fs_step("Write " + std::to_string(i), [&] {
            velmar::test::write_file(dir / std::to_string(i), "x");
            return 0;
          }))
        return "failed with " + std::to_string(err);
    return std::string("done");
  };
}

TEST(StoppedTogether, EachBodyStopsAtItsOwnStepInOneChild) {
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  struct Case {
    std::optional<std::size_t> crash_at;
    int steps;
  };
  const std::vector<Case> cases{{1, 5}, {3, 5}, {5, 5}, {6, 5}, {std::nullopt, 2}, {2, 40}};
  std::vector<test::StoppedBody> bodies;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    fs::create_directories(tmp / std::to_string(i));
    bodies.push_back({cases[i].crash_at, numbered_files(tmp / std::to_string(i), cases[i].steps)});
  }
  const auto runs = test::run_together_with_crash_points(bodies);
  ASSERT_EQ(runs.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("body " + std::to_string(i));
    const auto& c = cases[i];
    const bool stops = c.crash_at && *c.crash_at <= static_cast<std::size_t>(c.steps);
    EXPECT_EQ(runs[i].crashed, stops);
    EXPECT_EQ(runs[i].answer, stops ? "" : "done");
    const int reached = stops ? static_cast<int>(*c.crash_at) : c.steps;
    ASSERT_EQ(runs[i].steps.size(), static_cast<std::size_t>(reached));
    EXPECT_EQ(runs[i].steps.back(), "Write " + std::to_string(reached));
    // Every step before the stop ran; the stopping one and later ones never did.
    for (int f = 1; f <= c.steps; ++f)
      EXPECT_EQ(fs::exists(tmp / std::to_string(i) / std::to_string(f)), f < reached || (!stops && f <= reached))
          << "file " << f;
  }
}

TEST(StoppedTogether, WorldsAreHandedOutStoppedOneStepLaterEachInBatches) {
  velmar::test::TempDir tmp{velmar::test::TempDir::Backing::Memory};
  int made = 0;
  test::StoppedWorlds<fs::path> in_turn(
      [&] {
        const fs::path dir = tmp / std::to_string(made++);
        fs::create_directories(dir);
        return dir;
      },
      [](const fs::path& dir) { return numbered_files(dir, 4); }, 2, 1, 3);
  for (std::size_t n = 2; n <= 4; ++n) {
    auto [dir, run] = in_turn.take();
    EXPECT_TRUE(run.crashed);
    EXPECT_EQ(run.steps.size(), n);
  }
  EXPECT_EQ(made, 3);  // one batch so far
  auto [dir, run] = in_turn.take();
  EXPECT_FALSE(run.crashed);
  EXPECT_EQ(run.answer, "done");
  EXPECT_EQ(made, 6);
}

}  // namespace
}  // namespace velmar::project_layout
