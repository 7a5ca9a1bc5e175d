/*
 * Sends one tool call over a Unix socket and waits for its one-line answer. socket_request first
 * checks the endpoint on disk and the request itself, then connects, confirms the owner of the
 * listening process, writes the line and reads the reply. Each stage can end the call with a
 * NativeError, and `cancel` is looked at between stages and while waiting for the reply. The
 * descriptor is closed on every path by UniqueFd.
 */
#include "automation/socket_client.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "automation/private_files.hpp"
#include "automation/request_line.hpp"
#include "automation/socket_io.hpp"
#include "support/json_bounded.hpp"
#include "support/json_dump.hpp"
#include "support/unique_fd.hpp"

namespace velmar::automation {

namespace {

using namespace std::chrono_literals;

// Uses lstat, so a symbolic link as the last path component is judged as a link and not as what it
// points to.
Result<Ok, NativeError> check_endpoint(const std::filesystem::path& socket_path) {
  const auto dir = socket_path.parent_path();
  struct stat dir_st {}, sock_st {};
  // No folder or no socket: the app is not serving automation (switched off,
  // never switched on since login, or not running).
  if (::lstat(dir.c_str(), &dir_st) != 0) {
    if (errno == ENOENT) return fail(NativeError::invalid(std::string(kAutomationOffText)));
    return fail(NativeError::io_errno("Inspect MCP directory", dir, errno));
  }
  if (::lstat(socket_path.c_str(), &sock_st) != 0) {
    if (errno == ENOENT) return fail(NativeError::invalid(std::string(kAutomationOffText)));
    return fail(NativeError::io_errno("Inspect MCP socket", socket_path, errno));
  }
  if (!is_owner_only(dir_st, S_IFDIR, 0700) || !is_owner_only(sock_st, S_IFSOCK, 0600))
    return fail(NativeError::invalid("MCP endpoint must be an owner-only socket in a private directory"));
  return Ok{};
}

Result<UniqueFd, NativeError> connect_to(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The copy below includes the terminating NUL, so the path must be shorter than sun_path: with
  // Linux's 108 bytes, 107 fit and 108 do not.
  if (path.native().size() >= sizeof addr.sun_path)
    return fail(NativeError::io_errno("Connect to Velmar", path, ENAMETOOLONG));
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return fail(NativeError::io_errno("Connect to Velmar", path, errno));
  return fd;
}

// The first 512 characters (not bytes) of an answered error's message.
std::string cut_message(const std::string& text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Cuts where the 513th character begins, so a multi-byte character is never split; text of
    // exactly 512 characters comes back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && chars++ == 512) return text.substr(0, i);
  }
  return text;
}

// Needs a blocking descriptor with a short receive timeout, as socket_request sets it. Each
// timeout brings the loop round to look at `cancel` and the deadline; without it, a silent server
// would hold recv indefinitely.
Result<std::string, NativeError> read_reply(int fd, std::chrono::milliseconds wait, const std::atomic<bool>& cancel) {
  const auto deadline = Clock::now() + wait;
  std::string data;
  char buf[16384];
  for (;;) {
    // Tested before every read, so a server that keeps sending small pieces can't extend the wait.
    if (Clock::now() >= deadline) return fail(NativeError::invalid("Velmar automation response timed out"));
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return fail(NativeError::io_errno("Read MCP response", std::nullopt, errno));
      if (cancel.load()) return fail(NativeError::cancelled());
      continue;
    }
    if (n == 0) return fail(NativeError::invalid("Velmar closed the automation connection before replying"));
    // The line feed counts towards the limit, matching the longest line response_line produces.
    if (data.size() + static_cast<std::size_t>(n) > kMaxResponseBytes)
      return fail(NativeError::limit_reached("automation responses of 64 MiB"));
    const std::string_view got(buf, static_cast<std::size_t>(n));
    data.append(got);
    // Only the new bytes are searched, since a line feed in an earlier piece would already have
    // ended the loop.
    const auto lf = got.find('\n');
    if (lf == std::string_view::npos) {
      if (cancel.load()) return fail(NativeError::cancelled());
      continue;
    }
    // The line feed must be the last byte of this read: "{}\n" is accepted, "{}\nx" arriving
    // together is refused.
    if (lf + 1 != got.size()) return fail(NativeError::invalid("Invalid MCP response framing"));
    data.pop_back();
    return data;
  }
}

}  // namespace

Result<Json, NativeError> socket_request(const std::filesystem::path& socket_path, const std::string& tool,
                                         const Json& arguments, const std::atomic<bool>& cancel,
                                         std::chrono::milliseconds reply_wait) {
  // The second test catches the root path, which is its own parent.
  if (!socket_path.has_parent_path() || socket_path.parent_path() == socket_path)
    return fail(NativeError::invalid("Invalid MCP socket path"));
  VELMAR_TRY_VOID(check_endpoint(socket_path));
  // The process id separates clients running at the same time, and the counter separates calls
  // within one process, as in "stdio-4321-7".
  const std::string id = "stdio-" + std::to_string(::getpid()) + "-" + std::to_string(next_request_number());
  std::string line = lossy_dump(Json{{"arguments", arguments}, {"id", id}, {"tool", tool}});
  // Runs before connecting and before the line feed is added, so a request that breaks the rules,
  // such as one over 1 MiB, fails here with the parser's own message.
  if (auto refused = parse_request(line); !refused) return fail(NativeError::invalid(refused.error().message));
  if (cancel.load()) return fail(NativeError::cancelled());

  VELMAR_TRY(UniqueFd fd, connect_to(socket_path));
  auto peer = peer_credentials(fd.get());
  // The earlier check looked at names on disk; this one asks the kernel who owns the process at
  // the other end of this connection.
  if (!peer || peer->uid != ::geteuid()) return fail(NativeError::invalid("MCP server has a different owner"));
  line += '\n';
  if (auto sent = write_bounded(fd.get(), line, Clock::now() + 2s); !sent) {
    const bool timed_out = sent.error() == std::errc::timed_out;
    return fail(NativeError::io_message("Send MCP request", std::nullopt,
                                        timed_out ? "MCP response write timed out" : sent.error().message()));
  }
  // write_bounded leaves the descriptor non-blocking. Left so, recv would return at once and
  // read_reply would spin instead of sleeping up to 100 ms.
  if (set_blocking(fd.get(), true) || set_read_timeout(fd.get(), 100ms))
    return fail(NativeError::io_errno("Configure MCP response", std::nullopt, errno));
  // Last look before the wait. From here on the request has been sent, so cancelling ends only the
  // waiting on this side.
  if (cancel.load()) return fail(NativeError::cancelled());
  VELMAR_TRY(std::string reply, read_reply(fd.get(), reply_wait, cancel));

  auto response = parse_bounded<Json>(reply);
  if (response.is_discarded()) return fail(NativeError::invalid("Invalid MCP JSON response"));
  // The id is compared before the error is read, so an error answered under an empty id is
  // reported as a mismatch and its message is not shown.
  if (!response.is_object() || !response.contains("id") || response["id"] != id)
    return fail(NativeError::invalid("MCP response id does not match"));
  // An error takes precedence if the reply holds both keys.
  if (response.contains("error")) {
    const auto& error = response["error"];
    const bool has_text = error.is_object() && error.contains("message") && error["message"].is_string();
    return fail(NativeError::invalid(has_text ? cut_message(error["message"].get<std::string>())
                                              : "Velmar automation failed"));
  }
  if (response.contains("result")) return std::move(response["result"]);
  return fail(NativeError::invalid("MCP response has no result"));
}

}  // namespace velmar::automation
