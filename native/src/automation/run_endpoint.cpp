/*
 * Sets up and tears down the endpoint of a single run. Opening checks that the run is still
 * admitted, creates a randomly named folder, remembers its device and inode, and starts a Server
 * there. The RunContext is shared with that server, so an agent bound later reaches the listener's
 * peer check. Destruction goes the other way: stop flag, pending requests, server, folder.
 */
#include "automation/run_endpoint.hpp"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace velmar::automation {

namespace fs = std::filesystem;

Result<std::unique_ptr<RunEndpoint>, NativeError> RunEndpoint::open(McpState& state, std::string request_id,
                                                                    Json owner, std::uint64_t epoch,
                                                                    std::shared_ptr<std::atomic<bool>> stop) {
  // There are two layers of result: the outer one tells whether the registry could be used at all,
  // the inner one whether this run is still current. A changed epoch or a set stop flag counts as
  // cancelled.
  auto admitted = state.registry()->with([&](Registry& r) -> Result<Ok, NativeError> {
    if (!r.enabled || !r.ready || r.epoch != epoch || stop->load()) return fail(NativeError::cancelled());
    return Ok{};
  });
  if (!admitted) return fail(NativeError::invalid("MCP registry is unavailable"));
  VELMAR_TRY_VOID(*admitted);
  VELMAR_TRY(Status status, state.status());
  if (!status.enabled || !status.ready)
    return fail(NativeError::invalid("Enable AI control and wait for the workspace to finish loading"));
  const fs::path socket_dir = state.options().socket_path.parent_path();
  if (socket_dir.empty()) return fail(NativeError::invalid("MCP endpoint has no directory"));

  std::uint64_t number = 0;
  if (::getrandom(&number, sizeof number, 0) != sizeof number)
    return fail(NativeError::io_errno("Create private AI endpoint identity", std::nullopt, errno));
  char name[32];
  // The number is padded to 16 hex digits, so 42 gives "run-000000000000002a"; with its terminator
  // that is 21 bytes of the 32.
  std::snprintf(name, sizeof name, "run-%016" PRIx64, number);
  // Created before the folder, while directory_ and run_ are empty, so a failure up to that point
  // makes the destructor touch nothing on disk.
  std::unique_ptr<RunEndpoint> endpoint(new RunEndpoint(state));
  const fs::path dir = socket_dir / name;
  // mkdir fails if the name exists, so a folder that is already there is never taken over.
  if (::mkdir(dir.c_str(), 0700) != 0)
    return fail(NativeError::io_errno("Create private AI endpoint directory", dir, errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    // Saved first because rmdir may overwrite errno.
    const int err = errno;
    ::rmdir(dir.c_str());
    return fail(NativeError::io_errno("Inspect private AI endpoint", dir, err));
  }
  endpoint->directory_ = dir;
  endpoint->device_ = st.st_dev;
  endpoint->inode_ = st.st_ino;
  endpoint->socket_path_ = dir / "bridge.sock";
  endpoint->run_ = std::make_shared<RunContext>(RunContext{std::move(request_id), std::move(owner), stop, epoch});
  // On failure the half-made endpoint ends like any other: run stopped,
  // folder removed.
  VELMAR_TRY(endpoint->server_, Server::start_at(state.page(), state.registry(), dir / "desktop.json",
                                                 endpoint->socket_path_, endpoint->run_, state.options().limits));
  return endpoint;
}

void RunEndpoint::bind_agent(pid_t pid) {
  // If the process can't be read, the identity is empty, and descends_from refuses an empty root,
  // so the endpoint then serves nobody.
  const std::string identity = process_identity(pid);
  (void)run_->agent->with([&](std::string& agent) { return !(agent = identity).empty(); });
}

RunEndpoint::~RunEndpoint() {
  if (run_) {
    run_->stop->store(true);
    state_.cancel_run(run_->request_id);
  }
  server_.reset();
  run_.reset();
  if (directory_.empty()) return;
  struct stat st {};
  // The path alone doesn't prove it is the same folder; if device or inode differ, whatever stands
  // there now is left in place.
  if (::lstat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != device_ || st.st_ino != inode_)
    return;
  std::error_code ec;
  fs::remove_all(directory_, ec);
}

}  // namespace velmar::automation
