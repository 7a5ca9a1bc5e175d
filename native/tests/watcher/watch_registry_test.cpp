#include "watcher/watch_registry.hpp"

#include <gtest/gtest.h>
#include <future>
#include <set>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/os_error.hpp"
#include "support/refused_threads.hpp"
#include "support/bounded_child.hpp"
#include "support/temp_dir.hpp"
#include "watch_fixture.hpp"
#include "watcher/watch_control.hpp"

namespace velmar::watcher {
namespace {

using namespace std::chrono_literals;

// The stream calls this on its own thread: a fault must end the process
// there, never unwind into the stream.
static_assert(noexcept(changed(nullptr)));

class WatchRegistryTest : public ::testing::Test {
 protected:
  Result<Ok, NativeError> start(const std::string& id, const std::vector<std::string>& roots, bool recursive = true) {
    return registry.start(envelopes.sink(), id, roots, recursive, test::grant_under(dir.path()));
  }
  std::string root() const { return (dir / "root").string(); }
  void SetUp() override { std::filesystem::create_directory(dir / "root"); }

  // Moves the clock a pass at a time until n envelopes arrived.
  std::vector<Json> arrived(std::size_t n) { return envelopes.wait_for(n, *clock); }

  // One whole pass: a move that finds the watcher parked ends its wait
  // (every wait of it ends within the idle time and the pass gap), and it
  // parks again only after scanning.
  void run_pass() {
    for (int attempt = 0; attempt < 100; ++attempt) {
      ASSERT_TRUE(clock->wait_parked());
      const auto moved = clock->advance(30s + kWatchPassGap);
      if (moved.ended == 0) continue;  // a notice woke it first
      ASSERT_TRUE(clock->wait_parked(moved.parked + 1));
      return;
    }
    FAIL() << "the watcher never stayed parked";
  }

  test::TempDir dir;
  test::Envelopes envelopes;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  WatchRegistry registry{clock};
};

// The kind object and paths of an envelope's events, as "create:file /path"
// (several joined by "; ").
std::string summary(const Json& envelope) {
  if (envelope.contains("error")) return "error " + envelope["error"]["message"].get<std::string>();
  std::string text;
  for (const auto& event : envelope["events"]) {
    const auto first = event["type"].begin();
    if (!text.empty()) text += "; ";
    text += first.key() + ":" + first.value()["kind"].get<std::string>();
    for (const auto& p : event["paths"]) text += " " + p.get<std::string>();
  }
  return text;
}

struct IdCase {
  std::string id;
  bool valid;
};

class WatchIds : public WatchRegistryTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(WatchIds, AreCheckedByStartAndCancel) {
  const auto started = start(GetParam().id, {root()});
  const auto cancelled = registry.cancel(GetParam().id);
  EXPECT_EQ(started.ok(), GetParam().valid);
  EXPECT_EQ(cancelled.ok(), GetParam().valid);
  if (GetParam().valid) {
    EXPECT_EQ(*cancelled, true);
    return;
  }
  EXPECT_EQ(started.error().message, "Watch ID must contain 1 to 64 ASCII letters, digits, hyphens, or underscores");
  EXPECT_EQ(cancelled.error().message, started.error().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchIds,
                         ::testing::Values(IdCase{std::string(64, 'a'), true}, IdCase{"Ab-9_z", true},
                                           IdCase{std::string(65, 'a'), false}, IdCase{"", false},
                                           IdCase{"has space", false}, IdCase{"caf\xC3\xA9", false}));

TEST_F(WatchRegistryTest, RefusesBadRoots) {
  auto too_many = start("w", std::vector<std::string>(33, "/nonexistent"));
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().message, "A filesystem watcher requires 1 to 32 roots");
  EXPECT_EQ(start("w", {}).error().message, "A filesystem watcher requires 1 to 32 roots");

  const auto missing = (dir / "missing").string();
  auto not_found = start("w", {missing});
  EXPECT_EQ(not_found.error().code, NativeError::Code::NotFound);
  EXPECT_EQ(not_found.error().path, missing);

  std::filesystem::create_directory_symlink(dir / "root", dir / "link");
  auto link = start("w", {(dir / "link").string()});
  EXPECT_EQ(link.error().code, NativeError::Code::AccessDenied);
  EXPECT_EQ(link.error().path, (dir / "link").string());

  ::mkfifo((dir / "pipe").c_str(), 0600);
  EXPECT_EQ(start("w", {(dir / "pipe").string()}).error().message,
            "Filesystem watcher roots must be regular files or directories");

  // Refused by the grant check.
  EXPECT_EQ(start("w", {"/tmp"}).error().code, NativeError::Code::AccessDenied);
  EXPECT_EQ(*registry.cancel("w"), false);
}

TEST_F(WatchRegistryTest, LimitsWatchersAndIds) {
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(start("w" + std::to_string(i), {root()}).ok());
  auto ninth = start("w8", {root()});
  EXPECT_EQ(ninth.error().code, NativeError::Code::LimitReached);
  EXPECT_EQ(ninth.error().limit, "at most 8 filesystem watchers");
  EXPECT_EQ(start("w0", {root()}).error().code, NativeError::Code::LimitReached);

  EXPECT_EQ(*registry.cancel("w7"), true);
  auto again = start("w0", {root()});
  EXPECT_EQ(again.error().code, NativeError::Code::AlreadyExists);
  EXPECT_EQ(again.error().path, "w0");
  EXPECT_EQ(*registry.cancel("w0"), true);
  EXPECT_EQ(*registry.cancel("w0"), false);
  EXPECT_TRUE(start("w0", {root()}).ok());
}

// The event streams this process holds open (one inotify descriptor each).
int open_event_streams() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    char target[64] = {};
    if (::readlink(entry.path().c_str(), target, sizeof target - 1) > 0 && std::string_view(target) == "anon_inode:inotify")
      ++count;
  }
  return count;
}

TEST_F(WatchRegistryTest, LeavesNothingBehindWhenItsThreadIsRefused) {
  const int streams = open_event_streams();
  {
    testing::RefusedThreads refused({"filesystem watcher"});
    auto started = start("refused", {root()});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().code, NativeError::Code::IoError);
    EXPECT_EQ(started.error().operation, "Start filesystem watcher");
    EXPECT_EQ(started.error().message, os_error_text(EAGAIN));
    EXPECT_EQ(refused.refused(), 1);
  }
  // The stream registered for it was stopped, and the id was never taken.
  EXPECT_EQ(open_event_streams(), streams);
  EXPECT_EQ(*registry.cancel("refused"), false);
  ASSERT_TRUE(start("refused", {root()}).ok());
  EXPECT_EQ(open_event_streams(), streams + 1);
  EXPECT_EQ(*registry.cancel("refused"), true);
}

// A watcher whose thread failed stays registered under its id until it is
// cancelled, and the cancel reports the failure.
TEST_F(WatchRegistryTest, ReportsACrashedWatcherWhenItIsCancelled) {
  std::promise<void> sent;
  std::atomic<bool> once{false};
  auto throwing = [&](Json) {
    if (!once.exchange(true)) sent.set_value();
    throw std::runtime_error("the window is gone");
  };
  ASSERT_TRUE(registry.start(throwing, "crash", {root()}, true, test::grant_under(dir.path())).ok());
  test::append(dir / "root/doc.md");
  auto delivered = sent.get_future();
  for (int pass = 0; pass < 200 && delivered.wait_for(0s) != std::future_status::ready; ++pass) {
    clock->advance(kWatchPassGap);
    delivered.wait_for(5ms);
  }
  ASSERT_EQ(delivered.wait_for(0s), std::future_status::ready) << "the watcher never sent";
  EXPECT_EQ(start("crash", {root()}).error().code, NativeError::Code::AlreadyExists);
  auto cancelled = registry.cancel("crash");
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().code, NativeError::Code::IoError);
  EXPECT_EQ(cancelled.error().operation, "Stop filesystem watcher");
  EXPECT_EQ(cancelled.error().message, "The filesystem watcher thread panicked");
  EXPECT_FALSE(cancelled.error().io_path.has_value());
  EXPECT_EQ(*registry.cancel("crash"), false);
}

// A watcher whose event stream could not start (its thread refused here)
// still starts, and a pass every half second reports what changed.
TEST_F(WatchRegistryTest, PollsWhenTheStreamCannotStart) {
  const int streams = open_event_streams();
  {
    testing::RefusedThreads refused({"file events"});
    ASSERT_TRUE(start("polled", {root()}).ok());
    EXPECT_EQ(refused.refused(), 1);
  }
  EXPECT_EQ(open_event_streams(), streams);
  ASSERT_TRUE(clock->wait_parked());
  test::append(dir / "root/new.md");
  clock->advance(kWatchPassGap);
  const auto events = envelopes.wait_for(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(summary(events[0]), "create:file " + root() + "/new.md");
  EXPECT_EQ(*registry.cancel("polled"), true);
}

TEST_F(WatchRegistryTest, ReportsOutsideChangesAsEvents) {
  const auto r = root();
  test::append(dir / "root/doc.md");
  ASSERT_TRUE(start("events", {r, r + "/../root"}).ok());

  test::append(dir / "root/doc.md");
  EXPECT_EQ(summary(arrived(1).at(0)), "modify:data " + r + "/doc.md");
  envelopes.take();

  std::filesystem::rename(dir / "root/doc.md", dir / "root/moved.md");
  EXPECT_EQ(summary(arrived(1).at(0)), "modify:rename " + r + "/doc.md " + r + "/moved.md");
  envelopes.take();

  std::filesystem::create_directory(dir / "root/folder");
  EXPECT_EQ(summary(arrived(1).at(0)), "create:folder " + r + "/folder");
  envelopes.take();

  std::filesystem::remove(dir / "root/moved.md");
  const auto removed = arrived(1);
  ASSERT_EQ(removed.size(), 1u);  // the doubled root is watched once
  EXPECT_EQ(summary(removed[0]), "remove:file " + r + "/moved.md");
  EXPECT_EQ(removed[0]["watchId"], "events");

  EXPECT_EQ(*registry.cancel("events"), true);
  envelopes.take();
  test::append(dir / "root/after.md");
  // The thread is joined: however far the clock moves, nothing is sent.
  clock->advance(std::chrono::hours(1));
  EXPECT_TRUE(envelopes.take().empty());
}

// Another program adds a folder of thousands of notes and then removes it:
// the real stream's notices (however many, even past its queue) become one
// pass each, and each pass reaches the window as a few bounded envelopes.
TEST_F(WatchRegistryTest, SendsABurstOfOutsideChangesAsFewBatches) {
  constexpr int kNotes = 2500;
  std::filesystem::create_directories(dir / "outside/notes/deep");
  for (int i = 0; i < kNotes; ++i)
    test::append(dir / (i % 2 ? "outside/notes/deep" : "outside/notes") / ("n" + std::to_string(i) + ".md"));
  const auto r = root();
  ASSERT_TRUE(start("burst", {r}).ok());
  ASSERT_TRUE(clock->wait_parked());

  // The watcher only passes when the clock moves: the whole copy lands first.
  for (const auto& [args, kind] : {std::pair{std::vector<std::string>{"cp", "-a", (dir / "outside/notes").string(), r},
                                             std::string("create")},
                                   std::pair{std::vector<std::string>{"rm", "-rf", r + "/notes"}, std::string("remove")}}) {
    const auto run = test::run_bounded(args);
    ASSERT_EQ(run.exit_code, 0) << args[0];
    const auto sent = arrived(1);
    run_pass();  // nothing is left for a later pass
    const auto all = envelopes.take();
    ASSERT_FALSE(all.empty()) << kind;
    std::set<std::string> files;
    for (const auto& envelope : all) {
      ASSERT_LE(envelope["events"].size(), kEventsPerBatch);
      for (const auto& event : envelope["events"]) {
        EXPECT_TRUE(event["type"].contains(kind)) << event.dump();
        if (event["type"][kind]["kind"] == "file") files.insert(event["paths"][0].get<std::string>());
      }
    }
    EXPECT_EQ(files.size(), std::size_t{kNotes}) << kind;
    EXPECT_EQ(all.size(), (kNotes + 2 + kEventsPerBatch - 1) / kEventsPerBatch) << kind;
  }
}

TEST_F(WatchRegistryTest, FollowsAFileRootRenamedBesideItself) {
  const auto r = root();
  test::append(dir / "root/doc.md");
  test::append(dir / "root/other.md");
  ASSERT_TRUE(start("file", {r + "/doc.md"}).ok());

  std::filesystem::rename(dir / "root/doc.md", dir / "root/renamed.md");
  EXPECT_EQ(summary(arrived(1).at(0)), "modify:rename " + r + "/doc.md " + r + "/renamed.md");
  envelopes.take();

  // The watch goes on under the new name, and a sibling never joins it.
  test::append(dir / "root/renamed.md");
  test::append(dir / "root/other.md");
  EXPECT_EQ(summary(arrived(1).at(0)), "modify:data " + r + "/renamed.md");
  run_pass();
  EXPECT_TRUE(envelopes.take().size() == 1u);

  // A root that is really gone is a removal.
  std::filesystem::remove(dir / "root/renamed.md");
  EXPECT_EQ(summary(arrived(1).at(0)), "remove:file " + r + "/renamed.md");
}

TEST_F(WatchRegistryTest, ReportsAFailingPassOnceAndRecovers) {
  ASSERT_TRUE(start("flip", {root()}).ok());
  std::filesystem::rename(dir / "root", dir / "real");
  std::filesystem::create_directory_symlink(dir / "real", dir / "root");
  const auto failed = arrived(1);
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ(summary(failed[0]), "error Filesystem watcher root became a symbolic link: " + root());
  // Passes keep failing with the same text, which is not sent again.
  test::append(dir / "real/new.md");
  for (int pass = 0; pass < 3; ++pass) run_pass();
  EXPECT_EQ(envelopes.take().size(), 1u);

  std::filesystem::remove(dir / "root");
  std::filesystem::rename(dir / "real", dir / "root");
  EXPECT_EQ(summary(arrived(1).at(0)), "create:file " + root() + "/new.md");
}

TEST_F(WatchRegistryTest, WatchesOnlyDirectChildrenWithoutRecursion) {
  std::filesystem::create_directories(dir / "root/sub");
  ASSERT_TRUE(start("flat", {root()}, false).ok());
  test::append(dir / "root/sub/deep.md");
  test::append(dir / "root/top.md");
  const auto events = arrived(1);
  for (int pass = 0; pass < 2; ++pass) run_pass();
  const auto all = envelopes.take();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(summary(all[0]), "create:file " + root() + "/top.md");
}

}  // namespace
}  // namespace velmar::watcher

namespace velmar::watcher {
namespace {

// Another folder put at the watched path in one exchange (as the organize
// recovery does): after the restart the watcher reports the new folder's
// changes under the same path, and a watcher elsewhere is left alone.
TEST_F(WatchRegistryTest, StartsAgainOnAFolderExchangedUnderItsPath) {
  const auto r = root();
  std::filesystem::create_directory(dir / "copy");
  test::append(dir / "copy/doc.md");
  test::append(dir / "root/doc.md");
  std::filesystem::create_directory(dir / "elsewhere");
  ASSERT_TRUE(start("exchanged", {r}).ok());
  ASSERT_TRUE(start("elsewhere", {(dir / "elsewhere").string()}).ok());
  ASSERT_EQ(::renameat2(AT_FDCWD, r.c_str(), AT_FDCWD, (dir / "copy").c_str(), RENAME_EXCHANGE), 0);
  registry.rearm_under(r);
  envelopes.take();
  test::append(dir / "root/new.md");
  bool seen = false;
  for (int pass = 0; pass < 10 && !seen; ++pass)
    for (const auto& e : arrived(1)) seen = seen || summary(e).find("create:file " + r + "/new.md") != std::string::npos;
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace velmar::watcher
