// The cloud index against real files: preconditions, the size cap, the
// permission repair, links and folders at its name, and writers in other
// processes.
#include "cloud_index/cloud_index.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "cloud_index/index_fixture.hpp"
#include "fs/revision.hpp"

namespace velmar::cloud {
namespace {

using test::IndexDir;

// Errors compare as plain JSON objects, whose key order does not count.
using ErrorJson = nlohmann::json;
ErrorJson error_json(const NativeError& e) { return e.to_json(); }

TEST(CloudIndex, ReadingNoIndexAnswersNullsAndCreatesNothing) {
  IndexDir dir;
  auto snapshot = read_index_at(dir.fd.get(), dir.path);
  ASSERT_TRUE(snapshot.ok()) << snapshot.error().text();
  EXPECT_EQ(to_json(std::move(*snapshot)).dump(), R"({"text":null,"revision":null})");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(CloudIndex, WritesFollowTheirPrecondition) {
  IndexDir dir;
  const std::string shown = dir.index().string();
  auto first = write_index_at(dir.fd.get(), dir.path, "one", WritePrecondition::absent());
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ(*first, revision_for_bytes("one"));
  EXPECT_EQ(test::mode_of(dir.index()), 0600u);

  struct Case {
    const char* name;
    WritePrecondition precondition;
    ErrorJson error;  // null: written
  };
  const std::string stale = revision_for_bytes("stale");
  const Case cases[] = {
      {"absent over an index", WritePrecondition::absent(), ErrorJson{{"code", "already_exists"}, {"path", shown}}},
      {"stale revision", WritePrecondition::match(stale),
       ErrorJson{{"code", "revision_conflict"}, {"path", shown}, {"currentRevision", *first}}},
      {"current revision", WritePrecondition::match(*first), nullptr},
  };
  for (const Case& c : cases) {
    auto r = write_index_at(dir.fd.get(), dir.path, "two", c.precondition);
    if (c.error.is_null()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().text();
      auto read = read_index_at(dir.fd.get(), dir.path);
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(read->revision, *r) << c.name;
      EXPECT_EQ(read->text, "two") << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(error_json(r.error()), c.error) << c.name;
      EXPECT_EQ(dir.read_index(), "one") << c.name << ": the index must be unchanged";
    }
  }
  // Nothing is left behind but the index and its lock.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cloud-index.json", "cloud-index.lock"}));
  EXPECT_EQ(test::mode_of(dir.path / "cloud-index.lock"), 0600u);
}

TEST(CloudIndex, MatchWithNoIndexIsAConflictWithoutACurrentRevision) {
  IndexDir dir;
  auto r = write_index_at(dir.fd.get(), dir.path, "x", WritePrecondition::match(revision_for_bytes("x")));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(error_json(r.error()),
            (ErrorJson{{"code", "revision_conflict"}, {"path", dir.index().string()}, {"currentRevision", nullptr}}));
  EXPECT_FALSE(std::filesystem::exists(dir.index()));
}

TEST(CloudIndex, EmptyContentsHaveTheRevisionOfNoBytes) {
  IndexDir dir;
  auto r = write_index_at(dir.fd.get(), dir.path, "", WritePrecondition::absent());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  auto read = read_index_at(dir.fd.get(), dir.path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->text, "");
  EXPECT_EQ(read->revision, *r);
}

TEST(CloudIndex, TheSizeCapIsEightMebibytes) {
  IndexDir dir;
  const ErrorJson limit{{"code", "limit_reached"}, {"limit", "the cloud index is limited to 8388608 bytes"}};
  std::string over(kCloudIndexLimit + 1, 'a');
  auto refused = write_index_at(dir.fd.get(), dir.path, over, WritePrecondition::absent());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(error_json(refused.error()), limit);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << "refused before the lock file is touched";

  over.pop_back();
  auto exact = write_index_at(dir.fd.get(), dir.path, over, WritePrecondition::absent());
  ASSERT_TRUE(exact.ok()) << exact.error().text();
  auto read = read_index_at(dir.fd.get(), dir.path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->text->size(), kCloudIndexLimit);

  // One that grew past the cap outside Velmar is refused on read.
  std::ofstream(dir.index(), std::ios::app) << 'b';
  auto grown = read_index_at(dir.fd.get(), dir.path);
  ASSERT_FALSE(grown.ok());
  EXPECT_EQ(error_json(grown.error()), limit);
}

TEST(CloudIndex, ReadingRepairsPermissionsAndRefusesWhatIsNotText) {
  IndexDir dir;
  std::ofstream(dir.index()) << "{}";
  ::chmod(dir.index().c_str(), 0644);
  auto read = read_index_at(dir.fd.get(), dir.path);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(test::mode_of(dir.index()), 0600u);

  std::ofstream(dir.index(), std::ios::trunc) << "\xff\xfe";
  auto bad = read_index_at(dir.fd.get(), dir.path);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(error_json(bad.error()), (ErrorJson{{"code", "invalid_argument"}, {"message", "The cloud index is not valid UTF-8"}}));
}

// Whatever sits at the index's or the lock's name that is not a regular
// file refuses both reads and writes, and the link's target is untouched.
TEST(CloudIndex, WhatIsNotARegularFileAtItsNamesIsRefused) {
  struct Case {
    const char* name;
    const char* entry;  // which name gets the odd entry
    char kind;          // 'l' a link to a valid file, 'd' a folder, 'p' a FIFO
    const char* message;
    bool reads_fail;
  };
  const Case cases[] = {
      {"linked index", "cloud-index.json", 'l', "The cloud index must be a regular file, not a symlink", true},
      {"folder index", "cloud-index.json", 'd', "The cloud index must be a regular file", true},
      {"linked lock", "cloud-index.lock", 'l', "The cloud index lock must be a regular file, not a symlink", false},
      // Opened without waiting for a writer at its other end, then refused.
      {"FIFO lock", "cloud-index.lock", 'p', "The cloud index lock must be a regular file", false},
  };
  for (const Case& c : cases) {
    IndexDir dir;
    const auto target = dir.tmp / "elsewhere.json";
    std::ofstream(target) << "outside";
    const auto at = dir.path / c.entry;
    if (c.kind == 'l') std::filesystem::create_symlink(target, at);
    if (c.kind == 'd') std::filesystem::create_directory(at);
    if (c.kind == 'p') {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << c.name;
    }
    const ErrorJson expected{{"code", "invalid_argument"}, {"message", c.message}};
    auto read = read_index_at(dir.fd.get(), dir.path);
    EXPECT_EQ(!read.ok(), c.reads_fail) << c.name;
    if (!read.ok()) {
      EXPECT_EQ(error_json(read.error()), expected) << c.name;
    }
    for (auto pre : {WritePrecondition::absent(), WritePrecondition::match(revision_for_bytes("outside"))}) {
      auto w = write_index_at(dir.fd.get(), dir.path, "new", pre);
      ASSERT_FALSE(w.ok()) << c.name;
      EXPECT_EQ(error_json(w.error()), expected) << c.name;
    }
    std::ifstream in(target);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "outside") << c.name;
  }
}

// Writers in separate processes creating the index at the same moment:
// exactly one wins, the others see it already there.
TEST(CloudIndex, OfWritersInOtherProcessesOnlyOneCreatesTheIndex) {
  IndexDir dir;
  constexpr int kWriters = 4;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);  // all start together once the pipe closes
      auto r = write_index_at(dir.fd.get(), dir.path, "writer " + std::to_string(i), WritePrecondition::absent());
      if (r.ok()) ::_exit(0);
      ::_exit(r.error().to_json()["code"] == "already_exists" ? 1 : 2);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  int won = 0, refused = 0;
  for (pid_t pid : children) {
    auto status = test::wait_for_child(pid, std::chrono::seconds(20));
    ASSERT_TRUE(status && WIFEXITED(*status)) << "a writer did not finish";
    const int code = WEXITSTATUS(*status);
    if (code == 0) ++won;
    if (code == 1) ++refused;
  }
  EXPECT_EQ(won, 1);
  EXPECT_EQ(refused, kWriters - 1);
  EXPECT_EQ(dir.read_index().rfind("writer ", 0), 0u);
}

// A writer in another process that got there first turns our write with
// the revision we read into a conflict naming its revision.
TEST(CloudIndex, AWriteFromAnotherProcessMakesOurRevisionStale) {
  IndexDir dir;
  auto base = write_index_at(dir.fd.get(), dir.path, "base", WritePrecondition::absent());
  ASSERT_TRUE(base.ok());
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(write_index_at(dir.fd.get(), dir.path, "theirs", WritePrecondition::match(*base)).ok() ? 0 : 1);
  auto status = test::wait_for_child(pid, std::chrono::seconds(20));
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  auto ours = write_index_at(dir.fd.get(), dir.path, "ours", WritePrecondition::match(*base));
  ASSERT_FALSE(ours.ok());
  EXPECT_EQ(error_json(ours.error()), (ErrorJson{{"code", "revision_conflict"},
                                            {"path", dir.index().string()},
                                            {"currentRevision", revision_for_bytes("theirs")}}));
  EXPECT_EQ(dir.read_index(), "theirs");
}

}  // namespace
}  // namespace velmar::cloud
