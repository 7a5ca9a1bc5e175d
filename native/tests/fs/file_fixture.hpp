#pragma once
#include "support/running_context.hpp"
// Real files in a fresh folder, a grant registry over a private
// configuration folder, and the command dispatcher with a real runtime.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "catalogue/dispatch_wait.hpp"
#include "fs/file_commands.hpp"
#include "fs/grant_registry.hpp"
#include "support/file_bytes.hpp"
#include "support/temp_dir.hpp"

namespace velmar::test {

// The folder layout: <root>/config (configuration), <root>/docs (documents
// folder), <root>/granted (a workspace grant), <root>/outside (no grant).
class FileWorld {
 public:
  FileWorld() {
    for (auto* d : {"config", "docs", "granted", "outside"}) std::filesystem::create_directories(dir / d);
  }
  std::filesystem::path config() const { return dir / "config"; }
  std::filesystem::path docs() const { return dir / "docs"; }
  std::filesystem::path granted() const { return dir / "granted"; }
  std::filesystem::path outside() const { return dir / "outside"; }

  std::shared_ptr<GrantRegistry> load() {
    auto r = GrantRegistry::load(config(), docs());
    if (!r) throw std::runtime_error(r.error().text());
    return *r;
  }

  TempDir dir;
};

// Runs one command through the dispatcher and waits for its answer.
class Commands {
 public:
  Commands() { register_file_access_handlers(handlers_); }

  catalogue::Answer call(RunningContext& ctx, const std::string& name, Json payload) {
    return dispatch_and_wait(handlers_, ctx, name, std::move(payload));
  }

 private:
  catalogue::HandlerTable handlers_;
};

}  // namespace velmar::test
