#pragma once
// Small blocking-with-deadline helpers for the automation sockets.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "support/result.hpp"

namespace velmar::automation {

using Clock = std::chrono::steady_clock;

// Writes every byte before `deadline`, in slices of at most 16 KiB, waiting
// at most 100 ms at a time; leaves the descriptor non-blocking.
Result<Ok, std::error_code> write_bounded(int fd, std::string_view bytes, Clock::time_point deadline);

// Who is on the other end of a connected Unix socket, as the kernel saw it
// at connect time.
struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
};
Result<PeerCredentials, std::error_code> peer_credentials(int fd);

// The peer's executable, read from /proc; absent when it cannot be read.
std::optional<std::string> peer_executable(pid_t pid);

// The parent of a process, read from /proc.
std::optional<pid_t> parent_of(pid_t pid);

// A process as the kernel knows it: "pid:start" with its start time (clock
// ticks since boot), which no later process with the same pid has; empty
// when it cannot be read.
std::string process_identity(pid_t pid);

// Whether `pid` is the process named `root` (a process_identity) or one of
// its descendants.
bool descends_from(pid_t pid, const std::string& root);

std::error_code set_blocking(int fd, bool blocking);
std::error_code set_read_timeout(int fd, std::chrono::milliseconds timeout);

// One non-blocking peek: true when the peer sent more bytes, closed its
// side, or the socket failed; false while the peer is merely waiting.
bool peer_gone_or_talking(int fd);

}  // namespace velmar::automation
