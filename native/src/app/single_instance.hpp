#pragma once
// Single-instance hand-over: a later launch sends its arguments and working
// directory to the running instance over a Unix socket in the private run
// directory, and ends when that instance acknowledges them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::app {

// Bounds on one hand-over message; anything larger is refused unread.
inline constexpr std::size_t kMaxHandOverBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxHandOverArgs = 4096;
// Connections read at once; a newer one replaces the oldest beyond this.
inline constexpr std::size_t kMaxHandOverPeers = 16;

// runtime_dir()/instance.sock.
Result<std::filesystem::path, std::string> instance_socket_path();

// Sends `args` (raw bytes, program path included) and `cwd` to the instance
// listening at `socket`; true only when it acknowledged them. Every step is
// bounded by `timeout`, so a hung instance never hangs this launch.
bool try_hand_over_at(const std::filesystem::path& socket, const std::vector<std::string>& args,
                      const std::string& cwd, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// try_hand_over_at(instance_socket_path(), ...); false when no instance
// answers.
bool try_hand_over(const std::vector<std::string>& args, const std::string& cwd);

// Accepts hand-overs on a background thread, only from peers of our own
// uid. Connections are read side by side, each under its own deadline, so
// idle or slow peers cannot hold up a real launch. Start it only while
// holding the instance lock.
class InstanceListener {
 public:
  // Called on the listener thread with the sender's arguments and directory.
  using OnHandOver = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Replaces a socket left by an earlier run and starts listening.
  // `read_timeout` bounds how long one peer may take to send its message;
  // a peer still short of it then is dropped.
  static Result<std::unique_ptr<InstanceListener>, std::string> start(
      const std::filesystem::path& socket, OnHandOver on_hand_over,
      std::chrono::milliseconds read_timeout = std::chrono::seconds(2));

  // Stops the thread and removes the socket.
  ~InstanceListener();
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;

 private:
  InstanceListener(std::filesystem::path socket, UniqueFd listen_fd, UniqueFd stop_fd, OnHandOver on_hand_over,
                   std::chrono::milliseconds read_timeout);
  struct Peer;
  void run();
  void accept_peers(std::vector<Peer>& peers);
  // Reads what the peer has sent; false once it is done with, answered or not.
  bool read_from(Peer& peer);

  std::filesystem::path socket_;
  UniqueFd listen_fd_;
  UniqueFd stop_fd_;
  OnHandOver on_hand_over_;
  std::chrono::milliseconds read_timeout_;
  std::thread thread_;
};

}  // namespace velmar::app
