#pragma once
// The host half of a preview's relay: a listener on 127.0.0.1 only, on the
// preview's port, and a thread that carries each accepted connection to the
// server inside the sandbox over a socket the inside relay hands out. Holding
// the listener is what keeps the port to one preview; stopping closes it and
// every connection, which frees the port.
#include <cstdint>
#include <memory>
#include <thread>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::sandbox {

// Connections carried at once; more are accepted and closed at once.
inline constexpr std::size_t kRelayConnections = 32;

class HostRelay {
 public:
  // Binds 127.0.0.1:port; errno on failure (EADDRINUSE while another preview
  // or program listens there).
  static Result<std::unique_ptr<HostRelay>, int> listen(std::uint16_t port);
  HostRelay(const HostRelay&) = delete;
  HostRelay& operator=(const HostRelay&) = delete;
  ~HostRelay() { stop(); }

  // The sandbox's end of the control pair, to be passed in as the relay's
  // control descriptor.
  int sandbox_end() const { return sandbox_end_.get(); }
  // Starts carrying connections; errno when no thread could be had.
  Result<Ok, int> start();
  // Ends the thread and closes the listener, the control pair and every
  // connection. Any number of times, from the owner's thread.
  void stop();

 private:
  HostRelay(std::uint16_t port, UniqueFd listener, UniqueFd host_end, UniqueFd sandbox_end, UniqueFd wake);
  void serve();

  std::uint16_t port_;
  UniqueFd listener_, host_end_, sandbox_end_, wake_;
  std::thread thread_;
};

}  // namespace velmar::sandbox
