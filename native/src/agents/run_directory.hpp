#pragma once
// The private folder of one agent run: its configuration files and images
// live there and a chat agent starts there. All run folders sit under one
// owner-only parent in the user's runtime directory; each is removed when
// its run ends, but only while the path still names the folder the run
// created.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "agents/provider.hpp"
#include "agents/run_registry.hpp"

namespace velmar::agents {

// $XDG_RUNTIME_DIR/velmar/ai, or /tmp/velmar-ai-<euid> only when
// XDG_RUNTIME_DIR is unset or relative.
std::filesystem::path run_root();

// Creates `dir` (0700, not its parents) when missing, then requires a real
// directory of mode exactly 0700 owned by this user.
Result<Ok, NativeError> private_directory(const std::filesystem::path& dir);

class RunDirectory {
 public:
  static Result<RunDirectory, NativeError> create();
  RunDirectory(RunDirectory&& other) noexcept;
  RunDirectory& operator=(RunDirectory&&) = delete;
  ~RunDirectory();

  const std::filesystem::path& path() const { return path_; }
  // The folder now outlives this value; the caller removes it later.
  KeptFolder keep();

 private:
  RunDirectory() = default;
  std::filesystem::path path_;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  bool kept_ = false;
};

// Removes `folder` with everything inside while it is still that directory.
void remove_if_same(const KeptFolder& folder);

// A new 0600 file below the run folder; `name` is plain relative names,
// leading folders are made private; at most 1 MiB.
Result<Ok, NativeError> write_private(const std::filesystem::path& run_folder, std::string_view name,
                                      std::string_view contents);

// The Codex session variables a child must not inherit.
extern const char* const kCodexContextVariables[5];

}  // namespace velmar::agents
