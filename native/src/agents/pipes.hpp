#pragma once
// The three pipe workers of an agent run. Every pipe is non-blocking; an
// idle worker sleeps 10 ms, and each one watches the child-exited flag so
// that no worker outlives the run, even when a grandchild keeps a pipe open.
#include <atomic>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velmar::agents {

inline constexpr std::size_t kReadChunk = 16384;
inline constexpr std::size_t kWriteChunk = 4096;
inline constexpr std::size_t kDiagnosticsKeep = 65536;

// Errors are the text the run reports with its own operation name.
Result<Ok, std::string> feed(int fd, std::string_view bytes, const std::atomic<bool>& child_exited);
Result<std::string, std::string> collect(int fd, std::size_t limit, const std::atomic<bool>& child_exited,
                                         std::atomic<bool>& overflow);
Result<std::string, std::string> collect_diagnostics(int fd, std::size_t keep, const std::atomic<bool>& child_exited);

// Switches a descriptor to non-blocking mode; errno on failure.
int make_nonblocking(int fd);
// Blocks SIGPIPE on the calling thread, so that a write to a pipe whose
// reader is gone fails with EPIPE instead of ending the process.
void block_sigpipe_on_this_thread();

}  // namespace velmar::agents
