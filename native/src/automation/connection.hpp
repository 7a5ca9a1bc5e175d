#pragma once
// One accepted connection of the automation socket: read one request line,
// admit it, hand it to the interface, wait for the answer, reply.
#include <atomic>
#include <memory>

#include "automation/page_port.hpp"
#include "automation/registry.hpp"
#include "automation/socket_io.hpp"

namespace velmar::automation {

struct ServerLimits;

struct Connection {
  std::shared_ptr<PagePort> page;
  SharedRegistry registry;
  std::shared_ptr<RunContext> run;
  const ServerLimits& limits;
  std::shared_ptr<std::atomic<bool>> shutdown;
};

// Runs to the end of the connection; the caller closes `fd`.
void handle_connection(int fd, const PeerCredentials& peer, const Connection& c);

}  // namespace velmar::automation
