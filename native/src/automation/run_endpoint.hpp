#pragma once
// A private automation endpoint for one AI run: its own owner-only folder
// and socket, whose every request carries the run's identity and is
// admitted only while the run is current.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "automation/mcp_state.hpp"

namespace velmar::automation {

class RunEndpoint {
 public:
  // `epoch` is the one the run was admitted in; `stop` is the run's own
  // cancellation flag. `owner` is the run owner record as the run gives it.
  static Result<std::unique_ptr<RunEndpoint>, NativeError> open(McpState& state, std::string request_id, Json owner,
                                                                std::uint64_t epoch,
                                                                std::shared_ptr<std::atomic<bool>> stop);
  // Stops the run for the bridge, cancels its pending requests, stops the
  // server and removes the folder if it is still the one created.
  ~RunEndpoint();

  // The agent process the run has started: from now on its endpoint serves
  // that process and its descendants alone.
  void bind_agent(pid_t pid);

  // The path the run hands to its agent's tool server.
  const std::filesystem::path& socket_path() const { return socket_path_; }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  RunEndpoint(McpState& state) : state_(state) {}
  McpState& state_;
  std::filesystem::path directory_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::filesystem::path socket_path_;
  std::shared_ptr<RunContext> run_;
  std::unique_ptr<Server> server_;
};

}  // namespace velmar::automation
