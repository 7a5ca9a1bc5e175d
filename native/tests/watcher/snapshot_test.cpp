/*
 * Runs scan_roots on real temporary folders and checks which entries a Snapshot records, how
 * cancellation and bad roots are reported, and that entries vanishing during a scan do no harm.
 * The tests build a tree, scan it, and compare either paths relative to the folder or the error.
 * The path order is checked by itself at the end.
 */
#include "watcher/snapshot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/temp_dir.hpp"
#include "watch_fixture.hpp"

namespace velmar::watcher {
namespace {

// Cuts the base off by length, so the paths have to begin with it; the base itself becomes "". The
// snapshot's own order is kept, so the expected lists check that as well.
std::vector<std::string> relative_paths(const Snapshot& s, const std::filesystem::path& base) {
  std::vector<std::string> out;
  for (const auto& [path, entry] : s) out.push_back(path.substr(base.string().size()));
  return out;
}

TEST(ScanRoots, RecordsFilesAndFoldersButNoLinks) {
  test::TempDir dir;
  test::append(dir / "a.md");
  std::filesystem::create_directories(dir / "d/e");
  test::append(dir / "d/e/deep.md");
  std::filesystem::create_symlink(dir / "a.md", dir / "link.md");
  ::mkfifo((dir / "pipe").c_str(), 0600);
  std::atomic<bool> cancelled{false};

  auto recursive = scan_roots({dir.path().string()}, true, cancelled);
  ASSERT_TRUE(recursive.ok());
  // The root is an entry too. The link and the named pipe are in the folder but not in the list.
  EXPECT_EQ(relative_paths(*recursive, dir.path()), (std::vector<std::string>{"", "/a.md", "/d", "/d/e", "/d/e/deep.md"}));
  const auto& a = recursive->at((dir / "a.md").string());
  EXPECT_FALSE(a.is_folder);
  EXPECT_EQ(a.size, 2u);
  EXPECT_TRUE(a.modified.has_value());
  EXPECT_TRUE(a.identity.starts_with("unix:"));

  auto shallow = scan_roots({dir.path().string()}, false, cancelled);
  ASSERT_TRUE(shallow.ok());
  EXPECT_EQ(relative_paths(*shallow, dir.path()), (std::vector<std::string>{"", "/a.md", "/d"}));

  // A root may be a single file, and a root that doesn't exist is simply absent from the result,
  // not an error.
  auto single = scan_roots({(dir / "a.md").string(), (dir / "missing").string()}, true, cancelled);
  ASSERT_TRUE(single.ok());
  EXPECT_EQ(single->size(), 1u);

  // A cancelled scan has to be an error: an empty snapshot would look as if everything had been
  // deleted.
  cancelled = true;
  auto stopped = scan_roots({dir.path().string()}, true, cancelled);
  ASSERT_FALSE(stopped.ok());
  EXPECT_TRUE(stopped.error().cancelled);
}

TEST(ScanRoots, FailsOnARootThatBecameALink) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "real");
  // The link leads to a real folder, so a scan that followed it would succeed. The error names the
  // link, not its target.
  std::filesystem::create_directory_symlink(dir / "real", dir / "root");
  std::atomic<bool> cancelled{false};
  auto scanned = scan_roots({(dir / "root").string()}, true, cancelled);
  ASSERT_FALSE(scanned.ok());
  EXPECT_EQ(scanned.error().message, "Filesystem watcher root became a symbolic link: " + (dir / "root").string());
}

TEST(ScanRoots, ReportsAnUnreadableFolderAsUnprivilegedUser) {
  // Root can read a folder whatever its mode, so the scan has to run as another user, and
  // switching to one takes root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged uid";
  test::TempDir dir;
  std::filesystem::create_directories(dir / "root/locked");
  ::chmod((dir / "root/locked").c_str(), 0700);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod((dir / "root").c_str(), 0755);
  // A child drops to uid 65534, so the permission check is real.
  const pid_t pid = ::fork();
  // The child answers by exit code: 0 for the expected error, 1 for another result, 2 if it
  // couldn't switch user. It leaves through _exit, so the temporary folder's destructor runs only
  // in the parent.
  if (pid == 0) {
    // The group goes first, because after giving up uid 0 the process may no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    std::atomic<bool> cancelled{false};
    auto scanned = scan_roots({(dir / "root").string()}, true, cancelled);
    const bool expected = !scanned.ok() && scanned.error().message.starts_with("Read filesystem watcher root ");
    ::_exit(expected ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ScanRoots, EntriesVanishingDuringAScanAreAbsentNotFailures) {
  // Saves write a temporary file and rename it over the target; scans that
  // race with them must still succeed.
  test::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  std::atomic<bool> stop{false};
  std::thread saver([&] {
    for (int i = 0; !stop; ++i) {
      const auto tmp = dir / ("sub/.save-" + std::to_string(i % 50) + ".tmp");
      test::append(tmp);
      // The error-code overloads keep a failed step from throwing, which on this thread would end
      // the whole process.
      std::error_code ec;
      std::filesystem::rename(tmp, dir / "sub/doc.md", ec);
      std::filesystem::create_directory(dir / "sub/dir", ec);
      std::filesystem::remove(dir / "sub/dir", ec);
    }
  });
  std::atomic<bool> cancelled{false};
  int failures = 0;
  for (int pass = 0; pass < 300; ++pass)
    if (!scan_roots({dir.path().string()}, true, cancelled).ok()) ++failures;
  // The thread uses `stop` and `dir` by reference, so it has to be joined before either goes away.
  stop = true;
  saver.join();
  EXPECT_EQ(failures, 0);
}

TEST(ComponentLess, SortsFolderContentsBeforeSiblings) {
  ComponentLess less;
  // As plain text `-` (0x2D) sorts before `/` (0x2F), which would put /r/a-b between /r/a and its
  // contents.
  EXPECT_TRUE(less("/r/a/x", "/r/a-b"));
  EXPECT_TRUE(less("/r/a", "/r/a/x"));
  EXPECT_FALSE(less("/r/a-b", "/r/a/x"));
  EXPECT_EQ(component_count("/r/a/x"), 3u);
  EXPECT_EQ(component_count("/"), 0u);
}

}  // namespace
}  // namespace velmar::watcher
