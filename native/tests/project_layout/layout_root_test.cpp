/*
 * Covers the steps that turn a root string into a locked folder: checking the text, resolving it
 * on disk and taking the lock for that root. The text check leaves an accepted path byte for byte
 * as given, while resolving tidies it and refuses links and non-directories. The lock test uses
 * two threads to show that two spellings of one root share a lock.
 */
#include "project_layout/layout_root.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "project_layout/layout_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using Code = NativeError::Code;

TEST(ExactInputPath, KeepsTheBytesOfAnAbsolutePath) {
  EXPECT_EQ(exact_input_path("/a/./b").value(), fs::path("/a/./b"));
  // Neither the backslash nor the trailing space is changed; both are legal in a POSIX file name.
  EXPECT_EQ(exact_input_path("/a\\b ").value(), fs::path("/a\\b "));
  EXPECT_EQ(exact_input_path("a/b").error().message, "Path must be absolute");
  EXPECT_EQ(exact_input_path("").error().message, "Path must be absolute");
  EXPECT_EQ(exact_input_path("/a/../b").error().message,
            "Path cannot contain parent or current-directory components");
}

TEST(ResolveRoot, RefusesLinksOnTheWayAndNonDirectories) {
  velmar::test::TempDir tmp;
  fs::create_directories(tmp / "real/Velmar");
  fs::create_directory_symlink(tmp / "real", tmp / "linked");
  // Here the last component is the link, while linked/Velmar has it in the middle; both are
  // refused and the message names the link.
  fs::create_directory_symlink(tmp / "real/Velmar", tmp / "root-link");
  test::write_file(tmp / "file", "");

  EXPECT_EQ(resolve_root(tmp / "real/Velmar/").value(), tmp / "real/Velmar");
  auto through = resolve_root(tmp / "linked/Velmar");
  ASSERT_FALSE(through.ok());
  EXPECT_EQ(through.error().message, "The Velmar root cannot pass through the symbolic link " + (tmp / "linked").string());
  EXPECT_EQ(resolve_root(tmp / "root-link").error().message,
            "The Velmar root cannot pass through the symbolic link " + (tmp / "root-link").string());
  EXPECT_EQ(resolve_root(tmp / "file").error().message, "The project-layout root must be a directory");

  auto missing = resolve_root(tmp / "gone/deeper/Velmar");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, Code::NotFound);
  EXPECT_EQ(missing.error().path, (tmp / "gone").string());  // the first missing folder, not the root
  EXPECT_EQ(resolve_root("relative").error().message, "Path must be absolute");
}

TEST(LayoutRootLock, IsSharedBySpellingsOfOneRoot) {
  velmar::test::TempDir tmp;
  auto held = lock_layout_root(resolve_root(tmp.path()).value());
  ASSERT_TRUE(held.ok());
  std::atomic<bool> acquired = false;
  std::thread other([&] {
    // The added slash disappears in resolve_root, so this call waits until the first lock is
    // released.
    auto second = lock_layout_root(resolve_root(fs::path(tmp.path().string() + "/")).value());
    acquired = second.ok();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Must not be fatal: leaving the test here would destroy a joinable thread and end the process.
  // A slow thread cannot make this fail, since it has not acquired anything yet.
  EXPECT_FALSE(acquired);  // still waiting on the same lock
  { auto release = std::move(held.value()); }
  // Joining before the release above would hang, because the other thread is waiting for that
  // lock.
  other.join();
  EXPECT_TRUE(acquired);
}

}  // namespace
}  // namespace velmar::project_layout
