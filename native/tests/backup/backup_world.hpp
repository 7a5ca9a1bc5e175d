/*
 * Sets up one world for the backup tests: a loaded grant registry, one folder granted as
 * workspace, another granted as backup destination, and a handler table holding the backup
 * commands. Tests drive it either straight through the engine, which leaves its progress reports
 * in a shared list, or by command name through the dispatcher. The free functions then look at the
 * result from outside, by running shell tools on the archive and reading what they print. A step
 * hook that a test installs is cleared after it.
 */
#pragma once
// Documents under a workspace grant, a backup folder under a
// backup-destination grant, and helpers that read archives back with the
// system's own unzip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backup/backup_commands.hpp"
#include "catalogue/dispatch_wait.hpp"
#include "fs/file_fixture.hpp"
#include "fs/fs_step.hpp"
#include "fs/resource_folder.hpp"

namespace velmar::test {

// The status is what pclose returns, a raw wait status and not an exit code: a command that exits
// with 1 gives 256 on Linux, and only 0 is success. When popen fails, `status` keeps the value the
// caller put there.
inline std::string shell_output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = ::pclose(pipe);
  if (status) *status = rc;
  return out;
}

// Single quotes keep spaces and backslashes literal for the shell, so a name like "Velmar Backup
// test.zip" stays one argument. The path itself must hold no single quote.
inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The names an archive holds, one per line, as unzip lists them.
inline std::vector<std::string> archive_names(const std::filesystem::path& zip) {
  std::vector<std::string> names;
  std::string text = shell_output("zipinfo -1 " + quoted(zip));
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a last newline `end` is npos; npos - start still covers what is left, so substr
    // takes the rest and the break below ends the loop.
    names.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return names;
}

inline bool unzip_test_passes(const std::filesystem::path& zip) {
  // Starts as a failure, so a shell that could not be started does not pass for a good archive.
  int status = -1;
  shell_output("unzip -tq " + quoted(zip) + " 2>&1", &status);
  return status == 0;
}

// Names in `dir` that start with ".velmar-".
inline std::vector<std::string> temporaries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".velmar-")) out.push_back(e.path().filename().string());
  return out;
}

class BackupWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = world.load();
    // Must exist before it is granted and before canonical, which throws for a missing path.
    std::filesystem::create_directories(world.dir / "backups");
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::BackupDestination, world.dir / "backups").ok());
    ctx.states().manage(registry);
    root = std::filesystem::canonical(world.granted());
    backups = std::filesystem::canonical(world.dir / "backups");
    backup::register_backup_handlers(handlers);
  }
  // Runs even when an ASSERT left the test early, so a hook cannot reach into the next test.
  void TearDown() override { set_fs_step_hook({}); }

  // <stem>.md with a managed resource folder and `conversations` saved chats.
  std::filesystem::path make_document(const std::string& stem, int conversations) {
    const auto doc = root / (stem + ".md");
    write_file(doc, "# " + stem + "\n");
    std::filesystem::create_directories(root / stem / "Conversations");
    write_file(root / stem / resource_files::kMarkerName, resource_files::kMarkerContent);
    for (int i = 0; i < conversations; ++i)
      write_file(root / stem / "Conversations" / ("chat" + std::to_string(i) + ".md"), "# chat\n");
    return doc;
  }

  Result<backup::BackupReceipt, NativeError> run(const std::vector<std::filesystem::path>& files,
                                                 const std::string& destination = "Velmar Backup test.zip") {
    std::vector<std::string> texts;
    for (const auto& f : files) texts.push_back(f.string());
    // Cleared so that a second run in the same test sees only its own reports.
    events.clear();
    return backup::backup_authorized(ctx.states(), texts, (backups / destination).string(),
                                     [this](const backup::BackupProgress& p) { events.push_back(p); });
  }

  // One command through the dispatcher, waiting for its answer.
  catalogue::Answer call(const std::string& name, Json payload) {
    return dispatch_and_wait(handlers, ctx, name, std::move(payload));
  }

  FileWorld world;
  std::shared_ptr<GrantRegistry> registry;
  std::filesystem::path root;
  std::filesystem::path backups;
  std::vector<backup::BackupProgress> events;
  catalogue::HandlerTable handlers;
  RunningContext ctx;  // last: its runtime stops first
};

}  // namespace velmar::test
