// A batch of paths authorized together answers each path as the single
// authorization does, whatever the batch met before it: links at the last
// component, gone entries, refusals and single-file grants in a folder the
// batch has met already, and folders changed by another program mid-batch.
#include "fs/batch_authorize.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>

#include "fs/file_fixture.hpp"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// The single authorization is the reference: each path is asked of it and of one long-lived batch,
// and both must agree on success, path, name and error.
TEST(BatchAuthorize, EachPathIsAnsweredAsTheSingleAuthorizationAnswersIt) {
  test::FileWorld world;
  auto registry = world.load();
  StateRegistry states;
  states.manage(registry);
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
  const fs::path root = fs::canonical(world.granted()), outside = fs::canonical(world.outside());
  fs::create_directories(root / "Sub" / "Deeper");
  for (const char* name : {"f.md", "Sub/a.md", "Sub/b.md", "Sub/Deeper/c.md"}) write_file(root / name, name);
  write_file(outside / "secret.md", "s");
  write_file(outside / "single.md", "one file granted alone");
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::SingleFile, outside / "single.md").ok());
  // The link sits in Sub but its target sits in the root, so a batch that reused Sub's folder for
  // the answer would pair the wrong folder with the name f.md.
  fs::create_symlink(root / "f.md", root / "Sub" / "link.md");
  fs::create_symlink(outside / "secret.md", root / "Sub" / "out.md");
  fs::create_directory_symlink(root / "Sub", outside / "via");

  // The order is part of the test: the first path makes the batch meet Sub, and the neighbours,
  // links and missing names after it are then asked in a folder already met.
  const std::vector<std::pair<const char*, fs::path>> cases{
      {"plain", root / "Sub" / "a.md"},
      {"its neighbour", root / "Sub" / "b.md"},
      {"a link to a note of the grant", root / "Sub" / "link.md"},
      {"a link out of the grant", root / "Sub" / "out.md"},
      {"gone", root / "Sub" / "gone.md"},
      {"in a folder that is gone", root / "Nope" / "x.md"},
      {"a folder", root / "Sub" / "Deeper"},
      {"through a folder link from outside", outside / "via" / "a.md"},
      {"spelled with a dot", fs::path(root.string() + "/Sub/./b.md")},
      {"spelled with a doubled separator", fs::path(root.string() + "/Sub//b.md")},
      {"a file granted alone", outside / "single.md"},
      {"beside a file granted alone", outside / "secret.md"},
      {"at the root of the grant", root / "f.md"},
      {"relative", "Sub/a.md"},
      {"with a parent component", root / "Sub" / ".." / "f.md"},
      {"the grant file", registry->grant_file()},
  };
  // Created once, outside the loop, so whatever it remembers from the first pass is in play during
  // the second.
  BatchAuthorizer batch(states, kDocumentRoles);
  // The second pass meets every folder met already.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& [what, path] : cases) {
      SCOPED_TRACE(std::string(what) + ", pass " + std::to_string(pass));
      auto single = authorize_existing_for_roles(states, path, kDocumentRoles);
      auto got = batch.existing(path);
      ASSERT_EQ(got.ok(), single.ok());
      if (!single.ok()) {
        // Comparing the JSON covers the whole reported error, not only its code.
        EXPECT_EQ(got.error().to_json(), single.error().to_json());
        continue;
      }
      EXPECT_EQ(got->path, single->path);
      EXPECT_EQ(got->name, single->name);
      // The folder held is the entry's own.
      struct stat by_fd{}, by_path{};
      // Both calls stop at a link instead of following it, so the held folder and name must lead
      // to the resolved file itself. For link.md that means f.md in the root.
      ASSERT_EQ(::fstatat(got->dir.get(), got->name.c_str(), &by_fd, AT_SYMLINK_NOFOLLOW), 0);
      ASSERT_EQ(::lstat(single->path.c_str(), &by_path), 0);
      EXPECT_EQ(by_fd.st_ino, by_path.st_ino);
    }
  }
}

// Another program changing the tree, run to its end: its script gets the
// paths as $1, $2, ...
void run_shell(const std::string& script, const std::vector<std::string>& args) {
  // With "sh -c", the word after the script becomes $0, so "sh" fills that place and the paths
  // start at $1. "timeout" stops a script that hangs after 10 seconds, which then fails the exit
  // status check.
  std::vector<std::string> argv{"timeout", "10", "/bin/sh", "-c", script, "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers lead into the strings of argv, so argv must not change from here until the spawn.
  // The list has to end with a null pointer.
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so 0 is the only success.
  ASSERT_EQ(::posix_spawnp(&pid, "timeout", nullptr, nullptr, raw.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script << " ended with " << status;
}

// A folder the batch has met already, changed by another program before
// the batch's next path in it: the batch answers that path as the single
// authorization answers it now, and never reads a folder that left the grant.
TEST(BatchAuthorize, AFolderChangedMidBatchIsAnsweredAsItIsNow) {
  struct Case {
    const char* what;
    const char* script;
    fs::path first, next;  // relative to the grant root
    std::function<std::vector<std::string>(const fs::path& root, const fs::path& outside)> args;
  };
  // Each script changes the place the first path was found in. In the second case P moves and
  // takes Q along, so Q itself is the same folder as before and only its location has changed. In
  // the last, -n makes ln replace the link "via" itself; without it the new link would be created
  // inside the folder that via points to.
  const std::vector<Case> cases{
      {"moved out of the grant, a link to it left in its place", "mv \"$1\" \"$2\" && ln -s \"$2\" \"$1\"", "A/one.md",
       "A/two.md", [](const fs::path& r, const fs::path& o) { return std::vector<std::string>{r / "A", o / "A"}; }},
      {"a folder above it moved out, a link left in its place", "mv \"$1\" \"$2\" && ln -s \"$2\" \"$1\"",
       "P/Q/one.md", "P/Q/two.md",
       [](const fs::path& r, const fs::path& o) { return std::vector<std::string>{r / "P", o / "P"}; }},
      {"moved out of the grant, nothing left", "mv \"$1\" \"$2\"", "A/one.md", "A/two.md",
       [](const fs::path& r, const fs::path& o) { return std::vector<std::string>{r / "A", o / "A"}; }},
      {"renamed inside the grant, a link out left in its place", "mv \"$1\" \"$2\" && ln -s \"$3\" \"$1\"",
       "A/one.md", "A/two.md",
       [](const fs::path& r, const fs::path& o) { return std::vector<std::string>{r / "A", r / "A2", o / "X"}; }},
      {"reached through a link that now leads out", "ln -sfn \"$2\" \"$1\"", "via/one.md", "via/two.md",
       [](const fs::path& r, const fs::path& o) { return std::vector<std::string>{r / "via", o / "X"}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh world for each case, because the scripts move folders and would spoil the next
    // case's start.
    test::FileWorld world;
    auto registry = world.load();
    StateRegistry states;
    states.manage(registry);
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
    const fs::path root = fs::canonical(world.granted()), outside = fs::canonical(world.outside());
    for (const char* folder : {"A", "P/Q"}) {
      fs::create_directories(root / folder);
      write_file(root / folder / "one.md", "inside");
      write_file(root / folder / "two.md", "inside");
    }
    fs::create_directories(outside / "X");
    // A file of the same name waits outside, so a batch that wrongly followed the new link would
    // find something to open instead of failing by luck.
    write_file(outside / "X" / "two.md", "outside");
    fs::create_directory_symlink(root / "A", root / "via");

    BatchAuthorizer batch(states, kDocumentRoles);
    // Makes the batch meet the folder before it changes; without this call there would be nothing
    // remembered to go stale.
    ASSERT_TRUE(batch.existing(root / c.first).ok());
    run_shell(c.script, c.args(root, outside));
    // run_shell has waited for the script to end, so the batch and the single authorization see
    // the same settled tree.
    auto got = batch.existing(root / c.next);
    auto single = authorize_existing_for_roles(states, root / c.next, kDocumentRoles);
    EXPECT_EQ(got.ok(), single.ok()) << (got.ok() ? "the batch read " + got->path.string() : got.error().text());
    // The error and the path below can be read only when both answers are of the same kind.
    if (got.ok() != single.ok()) continue;
    if (!single.ok()) {
      EXPECT_EQ(got.error().to_json(), single.error().to_json());
      continue;
    }
    EXPECT_EQ(got->path, single->path);
    struct stat by_fd{}, by_path{};
    ASSERT_EQ(::fstatat(got->dir.get(), got->name.c_str(), &by_fd, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::lstat(single->path.c_str(), &by_path), 0);
    EXPECT_EQ(by_fd.st_ino, by_path.st_ino);
  }
}

// Four threads share one batch, and each checks that the folder, name and path it gets back belong
// together.
TEST(BatchAuthorize, UsedFromSeveralThreadsEveryAnswerNamesItsOwnEntry) {
  test::FileWorld world;
  auto registry = world.load();
  StateRegistry states;
  states.manage(registry);
  ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
  const fs::path root = fs::canonical(world.granted());
  // Many folders, visited in turn by every thread.
  std::vector<fs::path> paths;
  // 400 notes over 20 folders: note 27 goes to "Folder 7", and neighbouring notes lie in different
  // folders, so the folder changes at every step.
  for (int i = 0; i < 400; ++i)
    paths.push_back(root / ("Folder " + std::to_string(i % 20)) / ("Note " + std::to_string(i) + ".md"));
  for (const fs::path& p : paths) {
    fs::create_directories(p.parent_path());
    // Each file holds its own name, so reading it proves which entry was opened.
    write_file(p, p.filename().string());
  }
  BatchAuthorizer batch(states, kDocumentRoles);
  // One slot per thread, so no two threads write the same string and no lock is needed. Empty
  // means no failure.
  std::vector<std::string> failures(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Steps of two from t: threads 0 and 2 take the even notes, 1 and 3 the odd ones, so from
      // note 2 on each note is asked for by two threads.
      for (std::size_t i = t; i < paths.size(); i += 2) {
        auto got = batch.existing(paths[i % paths.size()]);
        char text[64] = {};
        // A refused path leaves -1, which skips the read and the close; the check below then tests
        // `got` before using it.
        const int fd = got ? ::openat(got->dir.get(), got->name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        // One byte less than the zeroed buffer, so the text stays terminated.
        const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
        if (fd >= 0) ::close(fd);
        if (!got || got->path != paths[i] || n < 0 || paths[i].filename() != text) failures[t] = paths[i].string();
      }
    });
  // The slots are read only after every thread has ended.
  for (std::thread& t : threads) t.join();
  for (const std::string& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace velmar
