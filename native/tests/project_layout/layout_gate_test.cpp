/*
 * Runs the project-layout gate against real folders in a temporary directory. The fixture builds a
 * grant registry with a workspace grant on work and a backup grant on backups, hands it to a state
 * registry, and the tests send root strings through the gate helper. They pin down which roots are
 * admitted and in what form they come back, which error a refused root gets, and how the gate
 * deals with leftover cleanup folders beside the root before it answers.
 */
#include "project_layout/layout_gate.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/grant_registry.hpp"
#include "project_layout/layout_fixture.hpp"
#include "project_layout/private_transaction.hpp"
#include "support/temp_dir.hpp"

namespace velmar::project_layout {
namespace {

namespace fs = std::filesystem;
using Code = NativeError::Code;

// A grant registry with one grant per role, and a root inside each.
class LayoutGate : public ::testing::Test {
 protected:
  // The elsewhere folder gets no grant, so it stands for a place the registry knows nothing about.
  void SetUp() override {
    for (const char* d : {"config", "docs", "work/Velmar", "backups/Velmar", "elsewhere"}) fs::create_directories(tmp / d);
    registry = GrantRegistry::load(tmp / "config", tmp / "docs").value();
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, tmp / "work").ok());
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::BackupDestination, tmp / "backups").ok());
    states.manage(registry);
    test::write_file(tmp / "config/appstate.json", "{}");
  }

  Result<fs::path, NativeError> gate(const std::string& root) {
    return authorize_project_layout_root(states, root, [this] { return Result<fs::path, NativeError>(tmp / "config/appstate.json"); });
  }

  velmar::test::TempDir tmp;
  std::shared_ptr<GrantRegistry> registry;
  StateRegistry states;
};

TEST_F(LayoutGate, AdmitsAWorkspaceRootByItsCanonicalPath) {
  // A trailing slash and a dot component are dropped: work/Velmar/ and work/./Velmar both come
  // back as work/Velmar.
  EXPECT_EQ(gate((tmp / "work/Velmar/").string()).value(), tmp / "work/Velmar");
  EXPECT_EQ(gate((tmp / "work/./Velmar").string()).value(), tmp / "work/Velmar");
}

TEST_F(LayoutGate, RefusesRootsOutsideALayoutGrantOrReachedThroughLinks) {
  // A backup grant is refused with the same code as no grant, so the role counts and not only the
  // location.
  EXPECT_EQ(gate((tmp / "backups/Velmar").string()).error().code, Code::AccessDenied);
  EXPECT_EQ(gate((tmp / "elsewhere").string()).error().code, Code::AccessDenied);
  // The link leads into the granted work folder, yet the root is refused, and the message names
  // the link, not its target.
  fs::create_directory_symlink(tmp / "work", tmp / "elsewhere/link");
  EXPECT_EQ(gate((tmp / "elsewhere/link/Velmar").string()).error().message,
            "The Velmar root cannot pass through the symbolic link " + (tmp / "elsewhere/link").string());
  test::write_file(tmp / "work/file", "");
  EXPECT_EQ(gate((tmp / "work/file").string()).error().message, "The project-layout root must be a directory");
  EXPECT_EQ(gate("work/Velmar").error().message, "Path must be absolute");
  EXPECT_EQ(gate((tmp / "work/../work/Velmar").string()).error().message,
            "Path cannot contain parent or current-directory components");

  StateRegistry empty;
  // The fixture's registry would admit this root, so the error comes from the state registry
  // having no grant registry.
  auto unregistered = authorize_project_layout_root(empty, (tmp / "work/Velmar").string(),
                                                    [] { return Result<fs::path, NativeError>(fs::path("/x")); });
  EXPECT_EQ(unregistered.error().message, "Native grant registry is unavailable");
}

TEST_F(LayoutGate, FinishesDeferredCleanupsAndStopsAtAForeignLeftover) {
  const fs::path root = tmp / "work/Velmar";
  // The leftover lies beside the root, not inside it, under a name that starts with a prefix
  // computed from this root.
  const fs::path sealed = tmp / "work" / (layout_cleanup_prefix(root) + "1-2");
  fs::create_directories(sealed / "created-layout-directory");
  test::write_file(sealed / "created-layout-directory/.velmar-project.json", "{}");
  ::chmod(sealed.c_str(), 0700);
  ASSERT_TRUE(gate(root.string()).ok());
  EXPECT_FALSE(fs::exists(sealed));

  // Same name as the folder just removed, but with mode 0755 in place of 0700: the gate now fails
  // and leaves it on disk.
  fs::create_directory(sealed);
  ::chmod(sealed.c_str(), 0755);  // not private: someone else may have put it there
  auto refused = gate(root.string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().operation, "Recover Project-layout transaction");
  EXPECT_EQ(refused.error().message, "a reserved recovery path is not private to the current user");
  EXPECT_TRUE(fs::exists(sealed));
}

}  // namespace
}  // namespace velmar::project_layout
