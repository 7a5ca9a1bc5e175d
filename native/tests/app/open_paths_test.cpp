/*
 * Checks how launch arguments become Markdown files to open, from a single argument up to the
 * command that empties the queue. open_argument_path turns an argument and a working directory
 * into a path or refuses it. forward_open_paths takes a whole argument list through grant, queue
 * and emit, and take() then hands over the waiting paths with a count of those pushed out. The
 * fixtures use real files in a temporary folder and put recorders in place of grant and emit, so a
 * test reads the outcome from granted, events and the queue.
 */
#include "app/open_paths.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/states_only_context.hpp"
#include "support/temp_dir.hpp"

namespace velmar::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::ElementsAre;

// The temporary stream is closed at the end of the statement, so the file is complete on return.
// An existing file would be overwritten.
void touch(const fs::path& p) { std::ofstream(p) << "# note\n"; }

// One folder holding every kind of argument target.
class OpenArgumentPath : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"notes.md", "a b.md", "notes.txt", "a.txt", "UPPER.MARKDOWN", "-dash.md",
                             "back\\slash.md", "bad\xff.md"})
      touch(dir / name);
    fs::create_directory(dir / "folder.md");
    fs::create_directory(dir / "sub");
    // The two links separate the name given from the file reached: a.md leads to a text file and
    // is refused, while x has no extension but leads to notes.md and is accepted.
    fs::create_symlink("a.txt", dir / "a.md");
    fs::create_symlink("notes.md", dir / "x");
  }
  TempDir dir;
};

TEST_F(OpenArgumentPath, AcceptsOnlyExistingMarkdownFiles) {
  // The 9 in padded is the length of "/notes.md". With a 20 character root, padded(32768) puts
  // 32739 slashes in front and is accepted; one more character, 32769, is refused.
  const std::string root = dir.path().string();
  // Padding with slashes keeps the path naming notes.md at any length.
  auto padded = [&](std::size_t size) { return std::string(size - (root.size() + 9), '/') + root + "/notes.md"; };
  // A relative argument needs a directory to start from, so notes.md with an empty cwd is refused
  // although the file exists. The length 10 given for the NUL case keeps the bytes after the NUL,
  // which a plain literal would cut off.
  struct Case {
    std::string arg;
    std::string cwd;
    std::optional<std::string> accepted;  // file name inside the folder
  } cases[] = {
      {"notes.md", root, "notes.md"},
      {root + "/notes.md", "", "notes.md"},
      {"sub/../notes.md", root, "notes.md"},
      {"x", root, "notes.md"},
      {"UPPER.MARKDOWN", root, "UPPER.MARKDOWN"},
      {"./-dash.md", root, "-dash.md"},
      {"file://" + root + "/a%20b.md", "", "a b.md"},
      {"file://localhost" + root + "/notes.md", "", "notes.md"},
      {padded(32768), "", "notes.md"},
      {"FILE://" + root + "/a%20b.md", root, std::nullopt},
      {"file://elsewhere.example" + root + "/notes.md", "", std::nullopt},
      {"https://example.com/notes.md", root, std::nullopt},
      {"folder.md", root, std::nullopt},
      {"missing.md", root, std::nullopt},
      {"notes.txt", root, std::nullopt},
      {"a.md", root, std::nullopt},
      {"-dash.md", root, std::nullopt},
      {"back\\slash.md", root, std::nullopt},
      {"bad\xff.md", root, std::nullopt},
      {"", root, std::nullopt},
      {std::string("notes.md\0x", 10), root, std::nullopt},
      {"notes.md", "", std::nullopt},
      {padded(32769), "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = open_argument_path(c.arg, c.cwd);
    // Keeps failure messages readable for the 32 KiB arguments; the end of the path is the part
    // that tells cases apart.
    std::string shown = c.arg.size() > 80 ? c.arg.substr(c.arg.size() - 80) : c.arg;
    if (c.accepted) {
      ASSERT_TRUE(got.has_value()) << shown;
      EXPECT_EQ(*got, dir / *c.accepted) << shown;
    } else {
      // The streamed text is evaluated only when the expectation fails, which is when got holds a
      // path to print.
      EXPECT_FALSE(got.has_value()) << shown << " gave " << got->string();
    }
  }
}

struct Emitted {
  std::string event;
  Json payload;
};

// A folder of distinct Markdown files and a queue with recorded events.
class ForwardOpenPaths : public ::testing::Test {
 protected:
  // Covers the half-open range [from, to): files(0, 2) gives f100.md and f101.md. Adding 100 keeps
  // the numbers at three digits, and ranges that do not overlap give different files.
  std::vector<std::string> files(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) {
      auto p = dir / ("f" + std::to_string(100 + i) + ".md");
      if (!fs::exists(p)) touch(p);
      out.push_back(p.string());
    }
    return out;
  }
  void forward(const std::vector<std::string>& args, bool announce = true) {
    // The members are read at the time of the call, so a test can replace grant beforehand.
    forward_open_paths(queue, grant, emit, args, dir.path().string(), announce);
  }

  TempDir dir;
  OpenPathQueue queue;
  std::vector<std::string> granted;
  std::vector<Emitted> events;
  GrantFn grant = [this](const fs::path& p) -> Result<Ok, NativeError> {
    granted.push_back(p.string());
    return Ok{};
  };
  EmitFn emit = [this](std::string_view event, Json payload) {
    // The event name arrives as a view, so it is copied into a string that outlasts the call.
    events.push_back({std::string(event), std::move(payload)});
  };
};

TEST_F(ForwardOpenPaths, AnnouncesWithOrderedPayload) {
  auto f = files(0, 2);
  // The program path and the flag drop out because they name no Markdown file, not because of
  // their position: other tests put a file first and find it queued.
  forward({"/usr/bin/velmar", f[0], "--flag", f[1]});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "open-paths-requested");
  // Comparing the text also fixes the key order paths, source, dropped, which comparing JSON
  // objects could miss.
  EXPECT_EQ(events[0].payload.dump(),
            R"({"paths":[")" + f[0] + R"(",")" + f[1] + R"("],"source":"os_open","dropped":0})");
  EXPECT_EQ(granted, f);
}

// The launch that was given the arguments names the ones it does not open;
// the instance that queues them (perhaps another, long running) says nothing.
TEST_F(ForwardOpenPaths, TheLaunchNamesEveryArgumentItDoesNotOpen) {
  auto f = files(0, 1);
  fs::create_directory(dir / "folder");
  // The program path and the flag are passed over in silence, f[0] is one that opens, and the last
  // three are named. The bell character must come out as a question mark, so that a file name
  // cannot send control characters to the terminal.
  const std::vector<std::string> args{"/usr/bin/velmar", "--flag", f[0], "missing.md", "folder", "bell\a.md"};
  ::testing::internal::CaptureStderr();
  name_unopened_arguments(args, dir.path().string(), stderr);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "Velmar: not opening missing.md: no Markdown file (.md or .markdown) by that name\n"
            "Velmar: not opening folder: no Markdown file (.md or .markdown) by that name\n"
            "Velmar: not opening bell?.md: no Markdown file (.md or .markdown) by that name\n");

  ::testing::internal::CaptureStderr();
  forward(args);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(granted, f);
}

TEST_F(ForwardOpenPaths, SameFileIsQueuedAndAnnouncedOnce) {
  touch(dir / "notes.md");
  fs::create_symlink("notes.md", dir / "x");
  auto notes = (dir / "notes.md").string();
  // Three spellings of one file, relative, through a link and absolute, resolve to the same path.
  // The second hand-over then adds nothing new, so it causes no second event.
  forward({"notes.md", "x", notes});
  forward({notes});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_THAT(events[0].payload["paths"], ElementsAre(notes));
  auto taken = queue.take();
  ASSERT_TRUE(taken.ok());
  EXPECT_THAT(taken->paths, ElementsAre(notes));
  EXPECT_EQ(taken->dropped, 0u);
}

TEST_F(ForwardOpenPaths, OneHandOverKeepsTheFirst64AndCountsNoneDropped) {
  auto f = files(0, 70);
  forward(f);
  ASSERT_EQ(events.size(), 1u);
  std::vector<std::string> first64(f.begin(), f.begin() + 64);
  EXPECT_EQ(events[0].payload["paths"].get<std::vector<std::string>>(), first64);
  // The six arguments past the limit do not count as dropped; that number is for paths pushed out
  // of the queue.
  EXPECT_EQ(events[0].payload["dropped"], 0);
  EXPECT_EQ(granted.size(), 64u) << "arguments after the 64th are not examined";
  auto taken = queue.take();
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken->paths, first64);
  EXPECT_EQ(taken->dropped, 0u);
}

TEST_F(ForwardOpenPaths, FullQueuePushesOutTheOldest) {
  auto waiting = files(0, 64);
  // Fills the queue to its 64 places without an event, so the one checked below comes from the
  // second hand-over.
  forward(waiting, /*announce=*/false);
  EXPECT_TRUE(events.empty());
  auto fresh = files(64, 66);
  forward(fresh);
  ASSERT_EQ(events.size(), 1u);
  // The event lists the paths just added, not the whole queue.
  EXPECT_EQ(events[0].payload["paths"].get<std::vector<std::string>>(), fresh);
  EXPECT_EQ(events[0].payload["dropped"], 2);

  auto taken = queue.take();
  ASSERT_TRUE(taken.ok());
  // 64 waiting and 2 fresh make 66, so the two oldest, f100.md and f101.md, give way: 62 old paths
  // remain, followed by the 2 new ones.
  std::vector<std::string> expected(waiting.begin() + 2, waiting.end());
  expected.insert(expected.end(), fresh.begin(), fresh.end());
  EXPECT_EQ(taken->paths, expected);
  EXPECT_EQ(taken->dropped, 2u);

  // Taking resets both the paths and the dropped count, so a loss is reported once.
  auto again = queue.take();
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->paths.empty());
  EXPECT_EQ(again->dropped, 0u);
}

TEST_F(ForwardOpenPaths, GrantFailureIsReportedAndThePathStillQueued) {
  auto f = files(0, 1);
  // A failed grant costs a line on stderr, but the file the user asked for must still reach the
  // queue.
  grant = [](const fs::path& p) -> Result<Ok, NativeError> { return fail(NativeError::access_denied(p.string())); };
  ::testing::internal::CaptureStderr();
  forward(f);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Velmar: failed to persist OS-open authorization for " + f[0] + ": Access is not allowed: " + f[0] + "\n");
  EXPECT_THAT(queue.take()->paths, ElementsAre(f[0]));
}

TEST_F(ForwardOpenPaths, WithoutGrantRegistryPathsAreStillQueued) {
  // A null grant skips the authorization step instead of being called.
  grant = nullptr;
  auto f = files(0, 1);
  forward(f);
  EXPECT_THAT(queue.take()->paths, ElementsAre(f[0]));
}

TEST_F(ForwardOpenPaths, PoisonedQueueRefusesBothWays) {
  queue.poison_for_tests();
  ::testing::internal::CaptureStderr();
  forward(files(0, 1));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Velmar: pending open-path queue is poisoned\n");
  // Nothing was queued, so announcing it would send the listener to fetch paths that are not
  // there.
  EXPECT_TRUE(events.empty());
  auto taken = queue.take();
  ASSERT_FALSE(taken.ok());
  EXPECT_EQ(taken.error().to_json(),
            (nlohmann::json{{"code", "invalid_argument"}, {"message", "Pending open-path queue is poisoned"}}));
}

TEST(TakePendingOpenPathsCommand, AnswersTheRegisteredQueue) {
  test::StatesOnlyContext ctx;
  // With no queue registered yet the command answers an empty list, not an error.
  auto empty = take_pending_open_paths_command(ctx, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->dump(), R"({"paths":[],"dropped":0})");

  // The queue stays shared with the registered state, so what is pushed or poisoned through this
  // pointer is what the command sees.
  auto queue = ctx.states().manage(std::make_shared<OpenPathQueue>());
  ASSERT_TRUE(queue->push({"/a.md", "/b.md"}).has_value());
  auto taken = take_pending_open_paths_command(ctx, {});
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken->dump(), R"({"paths":["/a.md","/b.md"],"dropped":0})");

  queue->poison_for_tests();
  auto poisoned = take_pending_open_paths_command(ctx, {});
  ASSERT_FALSE(poisoned.ok());
  EXPECT_EQ(poisoned.error()["message"], "Pending open-path queue is poisoned");
}

}  // namespace
}  // namespace velmar::app
