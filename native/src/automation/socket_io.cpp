/*
 * Wraps the socket options, bounded writing and /proc lookups that the automation sockets need.
 * Failing system calls come back as error codes or empty values, not exceptions for the caller to
 * catch. The process functions build on one another: stat_fields supplies the text for parent_of
 * and process_identity, and descends_from combines those two to climb the process tree.
 */
#include "automation/socket_io.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace velmar::automation {

namespace {
// Reads errno, so it must run before any other call that could change it.
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

std::error_code set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return last_error();
  // Changes only O_NONBLOCK and keeps the other status flags; the second system call is skipped
  // when nothing changes.
  const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) < 0) return last_error();
  return {};
}

std::error_code set_read_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = timeout.count() / 1000;
  // The remainder is turned into microseconds: 1500 ms becomes 1 s and 500000 us. A timeout of
  // zero means waiting without limit.
  tv.tv_usec = (timeout.count() % 1000) * 1000;
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) < 0) return last_error();
  return {};
}

Result<Ok, std::error_code> write_bounded(int fd, std::string_view bytes, Clock::time_point deadline) {
  // On a blocking descriptor a single send could outlast the deadline.
  if (auto ec = set_blocking(fd, false)) return fail(ec);
  while (!bytes.empty()) {
    const auto now = Clock::now();
    if (now >= deadline) return fail(std::make_error_code(std::errc::timed_out));
    // MSG_NOSIGNAL makes a closed peer show up as EPIPE instead of raising SIGPIPE. A partial send
    // is normal; the loop continues with the rest.
    const ssize_t n = ::send(fd, bytes.data(), std::min<std::size_t>(bytes.size(), 16384), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0) {
      return fail(std::make_error_code(std::errc::io_error));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
      pollfd p{fd, POLLOUT, 0};
      // With 30 ms left it waits 30, with 1500 left it waits 100. A timeout or an interruption
      // goes back to the deadline test.
      if (::poll(&p, 1, static_cast<int>(std::clamp<long long>(left, 0, 100))) < 0 && errno != EINTR)
        return fail(last_error());
    } else if (errno != EINTR) {
      return fail(last_error());
    }
  }
  return Ok{};
}

Result<PeerCredentials, std::error_code> peer_credentials(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) < 0) return fail(last_error());
  return PeerCredentials{cred.pid, cred.uid};
}

std::optional<std::string> peer_executable(pid_t pid) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  return target.string();
}

namespace {

// The fields of /proc/<pid>/stat after the command name, whose own
// parentheses and spaces could otherwise be taken for fields.
std::string stat_fields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The last parenthesis ends the name: "42 (a) b) S 7" yields " S 7". A process that is gone
  // gives no text, hence an empty result.
  const auto close = text.rfind(')');
  return close == std::string::npos ? std::string() : text.substr(close + 1);
}

// Deeper than any agent's tool servers are started.
constexpr int kMaxAncestry = 64;

}  // namespace

std::optional<pid_t> parent_of(pid_t pid) {
  const std::string fields = stat_fields(pid);
  char state = 0;
  int ppid = 0;
  // A parent id of 0 means there is no visible parent, as for the first process.
  if (std::sscanf(fields.c_str(), " %c %d", &state, &ppid) != 2 || ppid <= 0) return std::nullopt;
  return ppid;
}

std::string process_identity(pid_t pid) {
  const std::string fields = stat_fields(pid);
  unsigned long long start = 0;
  // The start time is field 22 of the stat line. The text begins at field 3, so 19 fields are
  // skipped; skipped fields aren't counted, which makes 1 the full success value.
  if (std::sscanf(fields.c_str(), " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &start) == 1)
    return std::to_string(pid) + ":" + std::to_string(start);
  return {};
}

// Climbs from `pid` through its current parents. Comparing identities instead of bare pids keeps a
// reused pid from matching. A process whose parent has exited is given a new one, so the climb can
// then miss `root` and return false.
bool descends_from(pid_t pid, const std::string& root) {
  if (root.empty()) return false;
  for (int depth = 0; depth < kMaxAncestry && pid > 1; ++depth) {
    if (process_identity(pid) == root) return true;
    auto parent = parent_of(pid);
    if (!parent) return false;
    pid = *parent;
  }
  return false;
}

bool peer_gone_or_talking(int fd) {
  char byte;
  for (;;) {
    // The peek leaves the byte in place for a later read. 0 means the peer closed its side and 1
    // that data is waiting; both count as true.
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n >= 0) return true;
    if (errno == EINTR) continue;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

}  // namespace velmar::automation
