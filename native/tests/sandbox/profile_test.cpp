// The argument list handed to bubblewrap and the rule for extra folders.
#include <gtest/gtest.h>

#include <algorithm>

#include "sandbox/profile.hpp"

namespace velmar::sandbox {
namespace {

// The values that follow `option` in the list, each pair or single.
std::vector<std::string> after(const std::vector<std::string>& args, const std::string& option) {
  std::vector<std::string> out;
  // The search ends at the first "--", because what follows belongs to the program: an argument of
  // the program that happens to spell an option is not counted as one of bubblewrap's.
  const auto end = std::find(args.begin(), args.end(), "--");
  for (auto it = args.begin(); it != end; ++it)
    if (*it == option && it + 1 != end) out.push_back(*(it + 1));
  return out;
}

TEST(SandboxProfile, OnlyTheWorkspaceIsWritableAndTheHostFoldersAreCovered) {
  Profile p;
  p.workspace = "/home/user/.config/app/coding-workspaces/w1/project";
  p.home = "/home/user";
  // Two of these may show through, /home/user/.cargo and /opt/sdk. The other four would bring back
  // what the covers hide: the home folder itself, the root, and folders beneath /tmp and /run.
  p.toolchains = {"/home/user/.cargo", "/home/user", "/", "/tmp/velmar-mcp-1000", "/run/user/1000", "/opt/sdk"};
  const auto args = bwrap_arguments(p, {"make", {"check", "--", "x"}}, 3);

  // The whole list is compared, so a second writable bind would fail here too. Only the source of
  // a bind is seen, since `after` takes the one value next to the option.
  EXPECT_EQ(after(args, "--bind"), std::vector<std::string>{p.workspace.string()});
  const auto ro = after(args, "--ro-bind");
  EXPECT_EQ(std::count(ro.begin(), ro.end(), "/"), 0);
  EXPECT_NE(std::find(ro.begin(), ro.end(), "/home/user/.cargo"), ro.end());
  EXPECT_NE(std::find(ro.begin(), ro.end(), "/opt/sdk"), ro.end());
  for (const char* hidden : {"/home/user", "/tmp/velmar-mcp-1000", "/run/user/1000"})
    EXPECT_EQ(std::find(ro.begin(), ro.end(), hidden), ro.end()) << hidden;
  EXPECT_EQ(after(args, "--tmpfs"), (std::vector<std::string>{"/tmp", "/run", "/var/tmp", "/home/user"}));
  for (const char* flag : {"--unshare-all", "--die-with-parent", "--new-session", "--disable-userns"})
    EXPECT_NE(std::find(args.begin(), args.end(), flag), args.end()) << flag;
  EXPECT_EQ(after(args, "--cap-drop"), std::vector<std::string>{"ALL"});
  EXPECT_EQ(after(args, "--info-fd"), std::vector<std::string>{"3"});

  // The covers come before the binds that show through them.
  const auto at = [&](const std::string& v) { return std::find(args.begin(), args.end(), v) - args.begin(); };
  // Bubblewrap applies its mounts in the order given, so a cover placed after a bind would hide it
  // again. A missing value would get the index past the end and pass as later; the checks above
  // have already shown that both binds are there.
  EXPECT_LT(at("/home/user"), at("/home/user/.cargo"));
  EXPECT_LT(at("/home/user"), at(p.workspace.string()));
  // The program and its arguments close the list unchanged.
  const std::vector<std::string> tail(args.end() - 5, args.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"--", "make", "check", "--", "x"}));
}

TEST(SandboxProfile, ExtraFoldersThatWouldUncoverHiddenPlacesAreLeftOut) {
  struct Row {
    const char* folder;
    bool allowed;
  };
  // A folder is refused when it is a covered place, lies beneath one or contains one: /var is out
  // because /var/tmp is beneath it, /home because the home folder is. A relative path and one with
  // ".." are refused as well.
  const Row rows[] = {
      {"/home/user/.rustup", true}, {"/opt/node/bin", true},    {"/home/user", false}, {"/home", false},
      {"/", false},                 {"/tmp", false},            {"/tmp/tools", false}, {"/run/user/1000", false},
      {"/var/tmp/x", false},        {"/var", false},            {"relative/bin", false},
      {"/home/user/../other", false},
  };
  for (const auto& row : rows) EXPECT_EQ(toolchain_allowed(row.folder, "/home/user"), row.allowed) << row.folder;
}

}  // namespace
}  // namespace velmar::sandbox
