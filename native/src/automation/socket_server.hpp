#pragma once
// The automation socket server: a private Unix socket where a local AI tool
// writes one request line, the request is handed to the interface, and the
// interface's answer goes back as one response line.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "automation/page_port.hpp"
#include "automation/private_files.hpp"
#include "automation/registry.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::automation {

// How long a connection may take; tests shorten them.
struct ServerLimits {
  std::chrono::milliseconds framing{5000};
  std::chrono::milliseconds request{120000};
};

inline constexpr int kMaxConnections = 8;

class Server {
 public:
  // Serves `socket_path`, publishing `descriptor_path`. With a run, every
  // request is announced as that run's and admitted only while it is current.
  static Result<std::unique_ptr<Server>, NativeError> start_at(std::shared_ptr<PagePort> page,
                                                               SharedRegistry registry,
                                                               const std::filesystem::path& descriptor_path,
                                                               const std::filesystem::path& socket_path,
                                                               std::shared_ptr<RunContext> run,
                                                               ServerLimits limits = {});
  // Stops accepting, then removes the socket and descriptor if they are
  // still ours and releases the lock. Connection threads notice by themselves.
  ~Server();

 private:
  Server() = default;
  // Declared in removal order: socket, then descriptor, then the lock.
  UniqueFd lock_;
  OwnedFile descriptor_;
  OwnedFile socket_;
  std::shared_ptr<std::atomic<bool>> shutdown_ = std::make_shared<std::atomic<bool>>(false);
  std::thread listener_;
};

}  // namespace velmar::automation
