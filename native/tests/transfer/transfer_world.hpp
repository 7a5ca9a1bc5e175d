#pragma once
// A library under a workspace grant, a folder for archives under a
// backup-destination grant and a folder to import into under a
// transfer-destination grant, the transfer commands behind a real
// dispatcher, and helpers that call them the way the page does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_dialog.hpp"
#include "fs/file_fixture.hpp"
#include "fs/revision.hpp"
#include "support/scoped_env.hpp"
#include "transfer/transfer_commands.hpp"

namespace velmar::test {

namespace fs = std::filesystem;

inline std::string run_output(const std::string& command, int* status = nullptr) {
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

inline std::string shell_quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Answers every dialog with one scripted choice (or a cancel) and keeps
// what it was asked.
class ScriptedDialog : public FileDialogs {
 public:
  DialogChoice show(const FileDialogRequest& request) override {
    asked.push_back(request);
    if (!answer) return std::nullopt;
    return std::vector<DialogSelection>{{*answer, ""}};
  }
  std::optional<fs::path> answer;
  std::vector<FileDialogRequest> asked;
};

class TransferWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = world.load();
    for (const char* d : {"archives", "imports", "cache"}) fs::create_directories(world.dir / d);
    fs::create_directories(world.granted() / "Library");
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::Workspace, world.granted()).ok());
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::BackupDestination, world.dir / "archives").ok());
    ASSERT_TRUE(registry->grant_trusted_selection(GrantRole::TransferDestination, world.dir / "imports").ok());
    ctx.states().manage(registry);
    ctx.states().manage(std::static_pointer_cast<FileDialogs>(dialogs));
    library = fs::canonical(world.granted() / "Library");
    archives = fs::canonical(world.dir / "archives");
    imports = fs::canonical(world.dir / "imports");
    cache = fs::canonical(world.dir / "cache");
    app_state = world.config() / "appstate.json";
    write_file(app_state, R"({"schemaVersion":1,"data":{}})");
    transfer::register_transfer_handlers(handlers, [this]() -> Result<fs::path, NativeError> { return app_state; });
  }

  catalogue::Answer call(const std::string& name, Json payload) {
    return dispatch_and_wait(handlers, ctx, name, std::move(payload));
  }

  // A document in the library with its text.
  fs::path document(const std::string& relative, const std::string& text) {
    const fs::path path = library / relative;
    fs::create_directories(path.parent_path());
    write_file(path, text);
    return path;
  }

  // The export of the whole library, every exported document with the
  // precondition of what it holds now.
  Json export_payload(const std::string& name, const std::string& portable,
                      const std::vector<fs::path>& documents) {
    Json preconditions = Json::array();
    for (const fs::path& d : documents)
      preconditions.push_back({{"sourcePath", d.string()}, {"sha256", revision_for_bytes(read_file(d))}});
    return Json{{"sourceRoots", Json::array({{{"id", "library"}, {"sourcePath", library.string()}, {"archivePrefix", "Library"}}})},
                {"standaloneMarkdownPaths", Json::array()},
                {"documentPreconditions", preconditions},
                {"expectedAppStateRevision", revision_for_bytes(read_file(app_state))},
                {"portableAppStateText", portable},
                {"resourceGhosts", Json::array()},
                {"destination", (archives / name).string()}};
  }

  // The manifest an archive carries; its inspection answers only counts.
  static Json manifest_of(const fs::path& archive) {
    return Json::parse(run_output("unzip -p " + shell_quoted(archive) + " manifest.json"));
  }

  // Whether the registry holds a grant of exactly this role and path.
  bool has_grant(const fs::path& path, GrantRole role) {
    auto snapshot = registry->snapshot();
    if (!snapshot) return false;
    for (const GrantRecord& g : snapshot->grants)
      if (g.role == role && g.path == path.string()) return true;
    return false;
  }

  FileWorld world;
  ScopedEnv cache_home{"XDG_CACHE_HOME", (world.dir / "cache").string()};
  std::shared_ptr<GrantRegistry> registry;
  std::shared_ptr<ScriptedDialog> dialogs = std::make_shared<ScriptedDialog>();
  fs::path library, archives, imports, cache, app_state;
  catalogue::HandlerTable handlers;
  RunningContext ctx;  // last: its runtime stops first
};

}  // namespace velmar::test
