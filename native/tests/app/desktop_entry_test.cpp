// The desktop entry that the run script installs: a valid entry named after
// the application id, whose Exec starts the given build and hands it the
// files and URLs the desktop opens (%U), for the running instance to take.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "config/app_config.hpp"
#include "support/temp_dir.hpp"
#include "test_paths.hpp"

namespace velmar::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct ScriptRun {
  int status = -1;
  std::string output;
};

// Runs a program with its arguments (no shell) and XDG_DATA_HOME set, keeping what it prints.
ScriptRun run_with_data_home(std::vector<std::string> argv, const fs::path& data_home) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ScriptRun ran;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) ran.output.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// The keys of the [Desktop Entry] group; a repeated key fails the test.
std::map<std::string, std::string> desktop_entry_keys(const fs::path& file) {
  std::ifstream in(file);
  std::map<std::string, std::string> keys;
  std::string line, group;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      group = line;
      continue;
    }
    auto eq = line.find('=');
    EXPECT_NE(eq, std::string::npos) << line;
    if (group != "[Desktop Entry]" || eq == std::string::npos) continue;
    EXPECT_TRUE(keys.emplace(line.substr(0, eq), line.substr(eq + 1)).second) << "repeated: " << line;
  }
  return keys;
}

std::vector<std::string> split_entry_list(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, at);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

fs::path entry_script() { return fs::path(test::source_dir()).parent_path() / "scripts/install-desktop-entry"; }

bool have_entry_validator() { return ::system("command -v desktop-file-validate >/dev/null 2>&1") == 0; }

TEST(DesktopEntry, TheInstalledEntryStartsTheGivenBuildWithTheOpenedFilesAndUrls) {
  TempDir home;
  const std::string binary = "/opt/velmar-build/velmar";
  auto installed = run_with_data_home({entry_script().native(), binary}, home.path());
  ASSERT_EQ(installed.status, 0) << installed.output;

  // Named after the application id: the desktop ties the window to its entry by it.
  fs::path file = home / "applications" / (std::string(config::kIdentifier) + ".desktop");
  ASSERT_TRUE(fs::is_regular_file(file));
  auto keys = desktop_entry_keys(file);
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "Velmar");
  EXPECT_EQ(keys["Terminal"], "false");
  auto exec = split_entry_list(keys["Exec"], ' ');
  EXPECT_EQ(exec, (std::vector<std::string>{binary, "%U"}));
  auto types = split_entry_list(keys["MimeType"], ';');
  EXPECT_NE(std::find(types.begin(), types.end(), "text/markdown"), types.end());

  if (have_entry_validator()) {
    auto checked = run_with_data_home({"desktop-file-validate", file.native()}, home.path());
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(checked.output, "");
  }

  // Installing the same build again leaves the entry as it is.
  auto before = fs::last_write_time(file);
  ASSERT_EQ(run_with_data_home({entry_script().native(), binary}, home.path()).status, 0);
  EXPECT_EQ(fs::last_write_time(file), before);
}

TEST(DesktopEntry, APathTheEntryCannotNamePlainlyIsRefusedAndNothingIsInstalled) {
  for (std::string binary : {"/opt/a b/velmar", "/opt/100%/velmar", "/opt/a&b/velmar", "/opt/\"q\"/velmar"}) {
    TempDir home;
    auto refused = run_with_data_home({entry_script().native(), binary}, home.path());
    EXPECT_NE(refused.status, 0) << binary;
    EXPECT_NE(refused.output.find("cannot name"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(home / "applications")) << binary;
  }
}

}  // namespace
}  // namespace velmar::app
