// What an apply does when the ground moves: links planted in the real
// project that point outside it are never followed; a failure injected at
// each file-system step leaves the project exactly as it was (a failed
// write is rolled back) or fully applied (a failure after the writes); a
// process stopped dead at any step leaves every file whole, old or new.
#include <gtest/gtest.h>

#include <functional>

#include "apply_fixture.hpp"
#include "coding_review/limits.hpp"
#include "fs/fs_step.hpp"
#include <sys/wait.h>
#include <unistd.h>

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

struct Planted {
  const char* name;
  // Replaces a project entry with a link to `outside` (which it fills).
  std::function<void(const fs::path& real, const fs::path& outside)> plant;
  std::vector<std::string> paths;
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

class ApplyLinks : public ::testing::TestWithParam<Planted> {};

TEST_P(ApplyLinks, ALinkOutOfTheProjectIsNeverFollowed) {
  ApplyWorld w;
  const fs::path outside = w.dir / "outside";
  fs::create_directories(outside);
  GetParam().plant(w.real(), outside);
  run_peer(w.dir.path(), {"cp", "-a", "outside", "outside-before"});
  run_peer(w.dir.path(), {"cp", "-a", "source", "planted"});
  auto r = w.apply(w.revision(), GetParam().paths);
  ASSERT_FALSE(r);
  EXPECT_EQ(w.differing(w.dir / "outside-before", outside), std::set<std::string>{});
  EXPECT_EQ(w.differing(w.dir / "planted", w.real()), std::set<std::string>{});
  EXPECT_EQ(w.persisted, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, ApplyLinks,
    ::testing::Values(
        Planted{"a folder on the way",
                [](const fs::path& real, const fs::path& outside) {
                  fs::copy(real / "src", outside);
                  fs::remove_all(real / "src");
                  fs::create_directory_symlink(outside, real / "src");
                },
                {"src/main.c"}},
        Planted{"the file to modify",
                [](const fs::path& real, const fs::path& outside) {
                  fs::copy(real / "src/main.c", outside / "main.c");
                  fs::remove(real / "src/main.c");
                  fs::create_symlink(outside / "main.c", real / "src/main.c");
                },
                {"src/main.c"}},
        Planted{"the file to delete",
                [](const fs::path& real, const fs::path& outside) {
                  fs::copy(real / "Makefile", outside / "Makefile");
                  fs::remove(real / "Makefile");
                  fs::create_symlink(outside / "Makefile", real / "Makefile");
                },
                {"Makefile"}},
        Planted{"the folder of an added file",
                [](const fs::path& real, const fs::path& outside) { fs::create_directory_symlink(outside, real / "lib"); },
                {"lib/deep/extra.c"}},
        Planted{"a dangling link where a file is added",
                [](const fs::path& real, const fs::path& outside) {
                  fs::create_symlink(outside / "more.test.js", real / "test/more.test.js");
                },
                {"test/more.test.js"}}));

TEST(ApplyLinks, ALinkInTheWorkingCopyStopsTheApply) {
  ApplyWorld w;
  const std::string seen = w.revision();
  fs::create_symlink(w.dir / "outside", w.project() / "escape");
  auto r = w.apply(seen, {"src/main.c"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, coding_review::kSymlinkInCopy);
  EXPECT_EQ(w.differing(w.pristine(), w.real()), std::set<std::string>{});
}

constexpr int kStoppedDead = 86;

// Runs `body` in a child that stops dead (_exit: no unwinding, no
// destructors) at the `at`th file-system step, as a kill or power cut
// would; whether it stopped there.
bool stopped_dead_at(std::size_t at, const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::size_t count = 0;
    set_fs_step_hook([&](std::string_view) {
      if (++count == at) ::_exit(kStoppedDead);
      return 0;
    });
    body();
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == kStoppedDead;
}

// Every step of a whole apply, in order, as the seam sees them.
std::vector<std::string> steps_of_whole_apply() {
  ApplyWorld w;
  const std::string seen = w.revision();
  std::vector<std::string> steps;
  set_fs_step_hook([&](std::string_view step) {
    steps.emplace_back(step);
    return 0;
  });
  auto r = w.apply(seen, ApplyWorld::changed());
  set_fs_step_hook({});
  EXPECT_TRUE(r);
  return steps;
}

// Leftover temporary files of the write kit below `folder`.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().starts_with(".velmar-")) out.push_back(e.path().string());
  return out;
}

TEST(ApplyFaults, AFailureAtAnyStepLeavesTheProjectUnchangedOrFullyApplied) {
  const std::vector<std::string> steps = steps_of_whole_apply();
  ASSERT_GT(steps.size(), 20u);
  bool applied_seen = false, unchanged_seen = false;
  for (std::size_t at = 1; at <= steps.size(); ++at) {
    SCOPED_TRACE("step " + std::to_string(at) + ": " + steps[at - 1]);
    ApplyWorld w;
    const std::string seen = w.revision();
    const auto before_map = w.baseline_map;
    std::size_t count = 0;
    set_fs_step_hook([&](std::string_view) { return ++count == at ? EIO : 0; });
    auto r = w.apply(seen, ApplyWorld::changed());
    set_fs_step_hook({});
    const bool unchanged = w.differing(w.pristine(), w.real()).empty();
    const bool applied = w.differing(w.real(), w.project()).empty();
    EXPECT_TRUE(unchanged || applied);
    EXPECT_EQ(leftovers(w.real()), std::vector<std::string>{});
    EXPECT_EQ(leftovers(w.baseline()), std::vector<std::string>{});
    if (r) {
      // Only a folder flush after publishing may fail without failing the
      // apply: the file is already in place.
      EXPECT_EQ(steps[at - 1], "Sync directory");
      EXPECT_TRUE(applied);
      continue;
    }
    if (unchanged) {
      // A failed write pass leaves the baseline as it was, and the failure
      // comes before any failure that leaves the project applied.
      EXPECT_FALSE(applied_seen);
      EXPECT_EQ(w.baseline_map, before_map);
      EXPECT_EQ(w.differing(w.pristine(), w.baseline()), std::set<std::string>{});
      unchanged_seen = true;
    } else {
      applied_seen = true;
    }
    EXPECT_EQ(w.persisted, 0);
  }
  EXPECT_TRUE(unchanged_seen);
  EXPECT_TRUE(applied_seen);
}

TEST(ApplyFaults, AProcessStoppedDeadLeavesEveryFileWhole) {
  const std::size_t total = steps_of_whole_apply().size();
  for (std::size_t at = 1; at <= total; ++at) {
    SCOPED_TRACE("crash at step " + std::to_string(at));
    ApplyWorld w;
    const std::string seen = w.revision();
    ASSERT_TRUE(stopped_dead_at(at, [&] { (void)w.apply(seen, ApplyWorld::changed()); }));
    const auto now = sha256sum_map(w.real());
    const auto old_files = sha256sum_map(w.pristine());
    const auto new_files = sha256sum_map(w.project());
    for (const auto& path : ApplyWorld::changed()) {
      const auto found = now.find(path);
      const std::optional<std::string> held =
          found == now.end() ? std::nullopt : std::optional<std::string>(found->second);
      const auto in = [&](const std::map<std::string, std::string>& m) {
        const auto it = m.find(path);
        return it == m.end() ? std::nullopt : std::optional<std::string>(it->second);
      };
      EXPECT_TRUE(held == in(old_files) || held == in(new_files)) << path;
    }
    // Nothing else of the project is touched; a stopped write may leave its
    // private temporary file, which no copy ever takes in.
    const std::vector<std::string> changed_paths = ApplyWorld::changed();
    for (const auto& [path, revision] : now) {
      const bool changed = std::count(changed_paths.begin(), changed_paths.end(), path) > 0;
      if (changed) continue;
      if (fs::path(path).filename().string().starts_with(".velmar-coding-")) continue;
      EXPECT_EQ(old_files.count(path) ? old_files.at(path) : "", revision) << path;
    }
  }
}

}  // namespace
}  // namespace velmar::test
