#include "bridge/fs_events.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "support/child_exit.hpp"
#include "support/temp_dir.hpp"

namespace velmar::bridge {
namespace {

using namespace std::chrono_literals;

struct RelatedCase {
  const char* path;
  const char* root;
  bool related;
};

class RelatedWatchPath : public ::testing::TestWithParam<RelatedCase> {};

TEST_P(RelatedWatchPath, MatchesTheRootItsInsideAndItsAncestors) {
  EXPECT_EQ(related_watch_path(GetParam().path, GetParam().root), GetParam().related);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelatedWatchPath,
                         ::testing::Values(RelatedCase{"/a/b/c/d.md", "/a/b", true}, RelatedCase{"/a/bc", "/a/b", false},
                                           RelatedCase{"/a", "/a/b", true}, RelatedCase{"/a/other", "/a/b", false},
                                           RelatedCase{"/a/b", "/a/b", true}, RelatedCase{"/x/y", "/", true},
                                           RelatedCase{"/", "/a/b", true}));

TEST(WatchStart, RefusesMalformedRootLists) {
  auto noop = [](void*) {};
  for (const char* text : {"[]", "not json", "[1]", "[\"relative\"]", "{\"a\":\"/b\"}", "[\"/ok\", 2]", "[\"\xff\"]"})
    EXPECT_EQ(velmar_watch_start(text, noop, nullptr), nullptr) << text;
  EXPECT_EQ(velmar_watch_start(nullptr, noop, nullptr), nullptr);
  EXPECT_EQ(velmar_watch_start("[\"/tmp\"]", nullptr, nullptr), nullptr);
  velmar_watch_stop(nullptr);
}

// Counts notices; the callback can be slowed to test stopping.
class Notices {
 public:
  static void callback(void* context) { static_cast<Notices*>(context)->arrive(); }

  void arrive() {
    {
      std::lock_guard guard(mutex_);
      ++count_;
      inside_ = true;
    }
    cv_.notify_all();
    std::this_thread::sleep_for(slow_);
    std::lock_guard guard(mutex_);
    inside_ = false;
  }

  // True when the count reached `n` within the timeout.
  bool wait_for(int n, std::chrono::milliseconds timeout = 30000ms) {
    std::unique_lock guard(mutex_);
    return cv_.wait_for(guard, timeout, [&] { return count_ >= n; });
  }
  int count() {
    std::lock_guard guard(mutex_);
    return count_;
  }
  int take() {
    std::lock_guard guard(mutex_);
    return std::exchange(count_, 0);
  }
  bool inside() {
    std::lock_guard guard(mutex_);
    return inside_;
  }
  std::chrono::milliseconds slow_{0};

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
  bool inside_ = false;
};

// A watch of one root that gathers on a clock the test moves.
class Watch {
 public:
  Watch(const std::filesystem::path& root, Notices& notices) : notices_(notices) {
    const std::string json = "[\"" + root.string() + "\"]";
    handle_ = start_watch(json.c_str(), &Notices::callback, &notices, clock_);
  }
  ~Watch() { velmar_watch_stop(handle_); }
  void* handle() const { return handle_; }
  ManualClock& clock() { return *clock_; }
  void stop() { velmar_watch_stop(std::exchange(handle_, nullptr)); }

  // The notices sent for every change made before the call, then forgotten:
  // once the stream has read all queued events and parked, the clock moves
  // past any gathering, so a notice still due goes out now or never.
  int notices() {
    if (!clock_->wait_idle()) return -1;
    const auto moved = clock_->advance(1h);
    if (moved.ended > 0 && !clock_->wait_parked(moved.parked + 1)) return -1;
    return notices_.take();
  }
  // Whether anything was noticed: one change of several events may be read
  // in one go or two, and the first goes out at once, so it may cost a
  // second notice a tenth later.
  bool noticed() { return notices() > 0; }

 private:
  Notices& notices_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  void* handle_;
};

void touch(const std::filesystem::path& p) { std::ofstream(p, std::ios::app) << "x"; }

TEST(WatchStream, NoticesChangesAnywhereUnderTheRootOnly) {
  test::TempDir dir;
  const auto root = dir / "b";
  std::filesystem::create_directories(root / "c");
  Notices notices;
  Watch watch(root, notices);
  ASSERT_NE(watch.handle(), nullptr);

  touch(dir / "bc");
  EXPECT_EQ(watch.notices(), 0);

  touch(root / "c/d.md");
  ASSERT_TRUE(watch.clock().wait_idle());
  EXPECT_EQ(notices.take(), 1);

  // A burst within the tenth after that notice is gathered into one.
  for (int i = 0; i < 50; ++i) touch(root / ("f" + std::to_string(i) + ".md"));
  EXPECT_EQ(watch.notices(), 1);

  // The root itself renamed away is seen through its parent.
  std::filesystem::rename(root, dir / "renamed");
  EXPECT_TRUE(watch.noticed());
}

// The watcher's scan passes names that are not UTF-8 by: a change to one
// asks for no rescan.
TEST(WatchStream, ChangesToNamesThatAreNotUtf8AskForNoRescan) {
  test::TempDir dir;
  Notices notices;
  Watch watch(dir.path(), notices);
  ASSERT_NE(watch.handle(), nullptr);

  touch(dir / "caf\xE9.md");
  EXPECT_EQ(watch.notices(), 0);
  std::filesystem::create_directory(dir / "\xFF");
  EXPECT_EQ(watch.notices(), 0);
  touch(dir / "\xFF/inside.md");
  EXPECT_EQ(watch.notices(), 0);

  // Renamed to a readable name, the folder is seen, and so is what it holds.
  std::filesystem::rename(dir / "\xFF", dir / "readable");
  EXPECT_TRUE(watch.noticed());
  touch(dir / "readable/inside.md");
  EXPECT_TRUE(watch.noticed());
}

// A folder further up renamed or removed takes the root away from its path.
TEST(WatchStream, NoticesAFolderOnTheWayToTheRootMovingOrGoing) {
  test::TempDir dir;
  const auto root = dir / "up/parent/root";
  std::filesystem::create_directories(root);
  Notices notices;
  Watch watch(root, notices);
  ASSERT_NE(watch.handle(), nullptr);

  // What happens beside those folders is none of the watch's business.
  touch(dir / "up/beside.md");
  std::filesystem::create_directory(dir / "up/other");
  touch(dir / "beside.md");
  EXPECT_EQ(watch.notices(), 0);

  std::filesystem::rename(dir / "up", dir / "moved");
  EXPECT_TRUE(watch.noticed());
  std::filesystem::remove_all(dir / "moved");
  EXPECT_TRUE(watch.noticed());
}

// Runs `argv` with `extra` added to the environment; its wait status, or
// none when it could not start or outran the limit.
std::optional<int> run_child(const std::vector<std::string>& argv, const char* extra = nullptr) {
  std::vector<char*> args, env;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (char** e = environ; *e; ++e) env.push_back(*e);
  if (extra) env.push_back(const_cast<char*>(extra));
  env.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) return std::nullopt;
  return test::wait_for_child(pid, 120s);
}

constexpr const char* kPrivateMounts = "VELMAR_TEST_PRIVATE_MOUNTS=1";

// Mounting needs a mount namespace of the test's own, so that nothing it
// mounts is seen outside: the test runs itself again inside one.
TEST(WatchStream, NoticesVolumesMountedInsideTheRootAndWatchesTheirFolders) {
  if (!std::getenv("VELMAR_TEST_PRIVATE_MOUNTS")) {
    const auto probe = run_child({"unshare", "--mount", "--map-root-user", "true"});
    if (!probe || !WIFEXITED(*probe) || WEXITSTATUS(*probe) != 0)
      GTEST_SKIP() << "this machine gives no private mount namespace (unshare --mount --map-root-user)";
    char self[PATH_MAX] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto status = run_child({"unshare", "--mount", "--map-root-user", "--propagation", "private", self,
                                   std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                                  kPrivateMounts);
    ASSERT_TRUE(status) << "the run inside its own mount namespace did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the run inside its own mount namespace failed";
    return;
  }
  test::TempDir dir;
  const auto root = dir / "root";
  std::filesystem::create_directories(root / "mnt");
  std::filesystem::create_directory(dir / "elsewhere");
  Notices notices;
  Watch watch(root, notices);
  ASSERT_NE(watch.handle(), nullptr);
  ASSERT_EQ(watch.notices(), 0);

  // Until the stream has seen the table change, the test only waits for
  // its notice, which a quiet spell lets out at once: the clock's idle
  // probe would take the table's readiness.
  watch.clock().advance(1h);
  ASSERT_EQ(::mount("none", (dir / "elsewhere").c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
  ASSERT_EQ(::mount("none", (root / "mnt").c_str(), "tmpfs", 0, nullptr), 0) << std::strerror(errno);
  ASSERT_TRUE(notices.wait_for(1)) << "a volume mounted inside the root went unnoticed";
  EXPECT_EQ(watch.notices(), 1) << "a volume mounted beside the root was noticed";

  // The mounted volume's folders are watched like the rest of the tree.
  std::filesystem::create_directory(root / "mnt/sub");
  EXPECT_TRUE(watch.noticed());
  touch(root / "mnt/sub/f.md");
  EXPECT_TRUE(watch.noticed());

  // Unmounted, it is noticed, and the folder beneath it is watched again.
  watch.clock().advance(1h);
  ASSERT_EQ(::umount((root / "mnt").c_str()), 0) << std::strerror(errno);
  ASSERT_TRUE(notices.wait_for(1)) << "a volume unmounted inside the root went unnoticed";
  touch(root / "mnt/under.md");
  EXPECT_TRUE(watch.noticed());
  ASSERT_EQ(::umount((dir / "elsewhere").c_str()), 0) << std::strerror(errno);
}

TEST(WatchStream, NoticesTheFirstChangeAtOnceAndGathersTheNextTenthOfASecond) {
  test::TempDir dir;
  Notices notices;
  Watch watch(dir.path(), notices);
  ASSERT_NE(watch.handle(), nullptr);
  touch(dir / "a.md");
  ASSERT_TRUE(watch.clock().wait_idle());
  EXPECT_EQ(notices.take(), 1) << "the first change after a quiet spell waited";

  // Changes within the tenth after a notice join one call at its end,
  // without putting it off.
  touch(dir / "b.md");
  ASSERT_TRUE(watch.clock().wait_idle());
  EXPECT_EQ(watch.clock().advance(99ms).ended, 0u);
  EXPECT_EQ(notices.take(), 0);
  touch(dir / "c.md");
  ASSERT_TRUE(watch.clock().wait_idle());
  const auto moved = watch.clock().advance(1ms);
  ASSERT_EQ(moved.ended, 1u);
  ASSERT_TRUE(watch.clock().wait_parked(moved.parked + 1));
  EXPECT_EQ(notices.take(), 1);
  EXPECT_EQ(watch.notices(), 0);

  // A tenth of quiet later, the next change goes out at once again.
  watch.clock().advance(100ms);
  touch(dir / "d.md");
  ASSERT_TRUE(watch.clock().wait_idle());
  EXPECT_EQ(notices.take(), 1);
}

TEST(WatchStream, ArmsNewAndRenamedFolders) {
  test::TempDir dir;
  const auto root = dir / "root";
  std::filesystem::create_directories(root / "a");
  Notices notices;
  Watch watch(root, notices);
  ASSERT_NE(watch.handle(), nullptr);

  std::filesystem::create_directories(root / "new/deeper");
  EXPECT_TRUE(watch.noticed());
  touch(root / "new/deeper/file.md");
  EXPECT_TRUE(watch.noticed());

  // Renamed within the tree: folders created below the new name are armed.
  std::filesystem::rename(root / "a", root / "b");
  std::filesystem::create_directory(root / "b/made");
  EXPECT_TRUE(watch.noticed());
  touch(root / "b/made/file.md");
  EXPECT_TRUE(watch.noticed());

  // Moved out of the tree: its changes no longer concern the watch.
  std::filesystem::rename(root / "new", dir / "outside");
  EXPECT_TRUE(watch.noticed());
  touch(dir / "outside/deeper/file.md");
  EXPECT_EQ(watch.notices(), 0);
}

TEST(WatchStream, StopWaitsForARunningCallbackAndEndsNotices) {
  test::TempDir dir;
  Notices notices;
  notices.slow_ = 300ms;
  Watch watch(dir.path(), notices);
  ASSERT_NE(watch.handle(), nullptr);
  // The first change goes out at once: the stream's thread is inside the
  // callback while the test stops it.
  touch(dir / "a.md");
  ASSERT_TRUE(notices.wait_for(1));
  ASSERT_TRUE(notices.inside());
  watch.stop();
  EXPECT_FALSE(notices.inside());
  const int after_stop = notices.count();
  // The stream's thread is gone: however far the clock moves, nothing comes.
  touch(dir / "b.md");
  watch.clock().advance(1h);
  EXPECT_EQ(notices.count(), after_stop);
}

}  // namespace
}  // namespace velmar::bridge
