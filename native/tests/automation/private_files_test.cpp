// Where the shared endpoint lives, and the owner-only rule on its folders.
#include "automation/bridge_fixture.hpp"
#include "automation/private_files.hpp"

namespace velmar::automation::testing {
namespace {

TEST(SharedSocketDirectory, UsesTheRuntimeFolderAndFallsBackToTmpOnlyWithoutOne) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied at once, because the setenv and unsetenv calls below may invalidate the pointer that
  // getenv returned.
  const std::string saved_value = saved ? saved : "";
  const std::string fallback = "/tmp/velmar-mcp-" + std::to_string(::geteuid()) + "-release";
  struct Case {
    const char* value;  // nullptr: unset
    std::string expected;
  };
  // Only an absolute path is used. Unset, empty and relative values all give the per-user folder
  // in /tmp, named after the effective user id.
  for (const auto& c : {Case{"/run/user/1000", "/run/user/1000/velmar/mcp-release"}, Case{nullptr, fallback},
                        Case{"", fallback}, Case{"relative/dir", fallback}}) {
    if (c.value) ::setenv("XDG_RUNTIME_DIR", c.value, 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(shared_socket_directory(), c.expected) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(shared_socket_path(), fs::path(c.expected) / "bridge.sock");
  }
  // Put back as found, including unset, so that later tests in this process see the original
  // environment.
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(BridgeTest, AnOpenPerUserFolderAboveTheEndpointIsRefused) {
  const auto velmar_dir = dir_.path / "velmar";
  fs::create_directory(velmar_dir);
  // 0755 lets group and others read and enter the folder, which is enough for a refusal although
  // only the owner can write.
  fs::permissions(velmar_dir, fs::perms(0755));
  McpState state(page_, {descriptor_path(), velmar_dir / "mcp-release" / "bridge.sock", {}, nullptr});
  auto on = state.enable(true);
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().text(), "MCP directory must be an owner-only real directory");
  // The refusal must come before anything is created beneath the open folder.
  EXPECT_FALSE(fs::exists(velmar_dir / "mcp-release"));
  EXPECT_FALSE(state.status()->enabled);
  // Made private, the same folder serves.
  fs::permissions(velmar_dir, fs::perms(0700));
  ASSERT_TRUE(state.enable(true));
  EXPECT_TRUE(fs::exists(velmar_dir / "mcp-release" / "bridge.sock"));
}

TEST_F(BridgeTest, ASocketPathLongerThanTheKernelTakesIsRefusedAtBind) {
  // /tmp/vat-XXXXXX is 15 bytes, so the full path is 15 + 1 + 100 + 12 = 128 bytes, over the 108
  // that a socket address holds.
  const auto deep = dir_.path / std::string(100, 'd');
  fs::create_directory(deep);
  // Owner-only, so the folder check passes and the length is what stops the start.
  fs::permissions(deep, fs::perms(0700));
  auto server = Server::start_at(page_, std::make_shared<Guarded<Registry>>(), descriptor_path(), deep / "bridge.sock", nullptr);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error().operation, "Bind MCP socket");
}

}  // namespace
}  // namespace velmar::automation::testing
