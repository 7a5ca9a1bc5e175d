#pragma once
// A preview server in a sandbox: the same sandbox as a check, its network
// its own, reachable from the host only through our relay on 127.0.0.1:PORT.
// The server sees the port in PORT and listens on it inside; on the host,
// the relay's listener holds the port, so one preview at most runs per port.
// Whatever answers on the host's 127.0.0.1:PORT while the preview runs is
// the server, reached through the relay.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <thread>

#include "sandbox/relay_host.hpp"
#include "sandbox/run.hpp"

namespace velmar::sandbox {

class Preview {
 public:
  // Reserves the port and starts `program` under `profile` with PORT set;
  // `relay` is our own executable (absolute). Errors: `available`'s
  // unsupported answer; io_error "Reserve preview port" when the port cannot
  // be bound on 127.0.0.1 (another preview or program has it); io_error
  // "Start preview worker" when no thread could be had.
  static Result<std::unique_ptr<Preview>, NativeError> start(Profile profile, const Program& program,
                                                             std::uint16_t port, const std::filesystem::path& relay,
                                                             WaitClock& clock, const Limits& limits = {},
                                                             const std::filesystem::path& bwrap = kBwrap);
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;
  ~Preview() { [[maybe_unused]] auto outcome = stop(); }

  std::uint16_t port() const { return port_; }
  // The server has ended (by itself, at the time limit, or stopped).
  bool ended() const { return ended_.load(); }
  // What the server has written so far (raw bytes, within the budget).
  std::string output() const;
  // Stops the server and the relay and waits for both: when it returns, no
  // process of the sandbox is left and the port is free. The run's outcome
  // (the first call's; later calls answer the same).
  Result<Outcome, NativeError> stop();

 private:
  Preview(std::uint16_t port, std::unique_ptr<HostRelay> relay) : port_(port), relay_(std::move(relay)) {}

  std::uint16_t port_;
  std::unique_ptr<HostRelay> relay_;
  StopSignal stop_;
  std::atomic<bool> ended_{false};
  mutable std::mutex output_lock_;
  std::string output_;
  std::optional<Result<Outcome, NativeError>> outcome_;
  std::thread runner_;
};

}  // namespace velmar::sandbox
