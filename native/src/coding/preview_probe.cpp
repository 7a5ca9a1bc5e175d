/*
 * Makes one short HTTP request to a loopback port and judges the first bytes that come back.
 * probe_ready() connects without blocking, switches the socket to blocking with timeouts, sends
 * the request and reads once. answer_ready() then looks only at the start of the status line, so
 * headers and body play no part.
 */
#include "coding/preview_probe.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace velmar::coding {

namespace {

constexpr int kStepMs = 150;
constexpr std::size_t kAnswerBytes = 256;

// A non-blocking connect normally reports EINPROGRESS. poll then wakes on success and on failure
// alike, so SO_ERROR must be read to learn which it was.
bool connect_within(int fd, const sockaddr_in& to) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p{fd, POLLOUT, 0};
  int ready;
  while ((ready = ::poll(&p, 1, kStepMs)) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return false;
  int error = 0;
  socklen_t len = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

}  // namespace

bool answer_ready(std::string_view raw) {
  const std::string answer = lossy_utf8(raw);
  if (answer.size() < 7 || answer.rfind("HTTP/1.", 0) != 0) return false;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  std::size_t i = 0;
  while (i < answer.size() && !blank(answer[i])) ++i;
  while (i < answer.size() && blank(answer[i])) ++i;
  std::size_t end = i;
  while (end < answer.size() && !blank(answer[end])) ++end;
  if (end == i) return false;
  std::uint16_t code = 0;
  // For "HTTP/1.1 302 Found" the second word spans offsets 9 to 12 and gives 302, which passes.
  // "20x" fails because parsing stops before the end of the word, and "70000" fails because it
  // does not fit 16 bits.
  const auto [rest, error] = std::from_chars(answer.data() + i, answer.data() + end, code);
  if (error != std::errc() || rest != answer.data() + end) return false;
  return code >= 200 && code <= 399;
}

bool probe_ready(std::uint16_t port) {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!connect_within(s.get(), to)) return false;
  // Blocking from here on, each step held to its own timeout.
  ::fcntl(s.get(), F_SETFL, ::fcntl(s.get(), F_GETFL) & ~O_NONBLOCK);
  // The second field is in microseconds, so 150 * 1000 gives 150 ms.
  const timeval limit{0, kStepMs * 1000};
  ::setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a SIGPIPE
  // that could end the process. A partial send also counts as not ready.
  if (::send(s.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return false;
  char answer[kAnswerBytes];
  ssize_t n;
  // Only an interrupted read is repeated. A timeout returns -1 with another errno and ends as not
  // ready.
  while ((n = ::recv(s.get(), answer, sizeof answer, 0)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return false;
  return answer_ready(std::string_view(answer, static_cast<std::size_t>(n)));
}

}  // namespace velmar::coding
