/*
 * Checks where the application places its configuration, state, runtime and documents folders, and
 * that the private ones end up with mode 0700. The environment variables are set through scoped
 * guards, so the cases choose the base directory and then read back what the calls return or
 * create on disk. Folder modes are compared through mode_of. The runtime fallback is the one case
 * that works on a real path under /tmp, so it has to tidy up by hand.
 */
#include "app/config_dir.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace velmar::app {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Uses lstat so that a symbolic link reports its own mode and not its target's. A path that can't
// be read gives 0, which matches none of the modes expected here, so a missing folder fails the
// comparison.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AppConfigDir, FollowsXdgConfigHomeElseHome) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/config");
    EXPECT_EQ(*app_config_dir(), "/xdg/config/com.velmar.app");
    EXPECT_EQ(*app_state_path(), "/xdg/config/com.velmar.app/appstate.json");
  }
  // An absent value and a relative one must both lead to $HOME/.config; "relative/cfg" is neither
  // used nor joined to the working directory.
  for (std::optional<std::string> ignored : {std::optional<std::string>(), std::optional<std::string>("relative/cfg")}) {
    ScopedEnv xdg("XDG_CONFIG_HOME", ignored);
    EXPECT_EQ(*app_config_dir(), "/home/someone/.config/com.velmar.app");
  }
}

TEST(EnsureAppConfigDir, CreatesMissingParentsPrivately) {
  TempDir dir;
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "a" / "b").string());
  auto made = ensure_app_config_dir();
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(*made, dir / "a/b/com.velmar.app");
  EXPECT_EQ(mode_of(*made), 0700u);
  // The parent "a" didn't exist either, so the call made it and has to keep it as private as the
  // last folder.
  EXPECT_EQ(mode_of(dir / "a"), 0700u);
}

TEST(EnsureAppConfigDir, TightensAnOpenDirectoryOfOurs) {
  TempDir dir;
  fs::create_directory(dir / "com.velmar.app");
  ::chmod((dir / "com.velmar.app").c_str(), 0755);
  ScopedEnv xdg("XDG_CONFIG_HOME", dir.path().string());
  ASSERT_TRUE(ensure_app_config_dir().ok());
  EXPECT_EQ(mode_of(dir / "com.velmar.app"), 0700u);
}

TEST(EnsurePrivateDir, RefusesWhatIsNotOurRealDirectory) {
  TempDir dir;
  // The target is opened to 0755 so that any tightening done through the link would show up as
  // 0700 in the last check.
  fs::create_directory(dir / "target");
  ::chmod((dir / "target").c_str(), 0755);
  fs::create_directory_symlink(dir / "target", dir / "link");
  std::ofstream(dir / "file") << "x";
  for (const char* name : {"link", "file"}) {
    auto r = ensure_private_dir(dir / name, "Velmar configuration directory");
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "Velmar configuration directory " + (dir / name).string() + " is not a real directory");
  }
  EXPECT_EQ(mode_of(dir / "target"), 0755u) << "a refused link leaves its target alone";
}

TEST(EnsurePrivateDir, RefusesADirectoryOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a directory to another uid";
  TempDir dir;
  auto foreign = dir / "foreign";
  fs::create_directory(foreign);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  auto r = ensure_private_dir(foreign, "Velmar runtime directory");
  ASSERT_FALSE(r.ok());
  // "uid 0" can be written out because only root gets past the skip above.
  EXPECT_EQ(r.error(), "Velmar runtime directory " + foreign.string() + " is owned by uid 65534, not by the current user (uid 0)");
}

TEST(RuntimeDir, UsesXdgRuntimeDirElseAPerUserTmpFolder) {
  TempDir dir;
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    auto r = runtime_dir();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, dir / "com.velmar.app");
    EXPECT_EQ(mode_of(*r), 0700u);
  }
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path fallback = "/tmp/velmar-" + std::to_string(::geteuid());
  // Taken before runtime_dir() can create the folder, so the cleanup removes it only if this run
  // made it. symlink_status also counts a dangling link as existing.
  const bool existed = fs::exists(fs::symlink_status(fallback));
  auto r = runtime_dir();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, fallback);
  EXPECT_EQ(mode_of(fallback), 0700u);
  if (!existed) fs::remove(fallback);
}

TEST(DocumentsDir, FallsBackToHomeDocumentsThenHome) {
  if (g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS))
    GTEST_SKIP() << "this session defines an XDG documents directory";
  TempDir dir;
  ScopedEnv home("HOME", dir.path().string());
  // The same call gives the home folder first and Documents once that exists, so the answer must
  // be worked out afresh on each call.
  EXPECT_EQ(*documents_dir(), dir.path());
  fs::create_directory(dir / "Documents");
  EXPECT_EQ(*documents_dir(), dir / "Documents");
}

}  // namespace
}  // namespace velmar::app
