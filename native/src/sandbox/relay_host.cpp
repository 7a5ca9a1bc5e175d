#include "sandbox/relay_host.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <string>
#include <vector>

#include "sandbox/relay_channel.hpp"

namespace velmar::sandbox {

namespace {

// The inside relay answers within milliseconds and a loopback connect ends
// at once either way: these bounds only guard against a sandbox that stops
// answering, and they hold up the other connections at most that long.
constexpr int kAnswerWaitMs = 1000;
constexpr int kConnectWaitMs = 1000;
constexpr std::size_t kBufferSize = 65536;

int set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return errno;
  return 0;
}

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return in;
}

int socket_int(int fd, int name) {
  int value = -1;
  socklen_t len = sizeof value;
  return ::getsockopt(fd, SOL_SOCKET, name, &value, &len) == 0 ? value : -1;
}

// Whatever the sandbox hands over is checked to be what was asked for: a
// TCP socket over IPv4, not yet connected. Made in the sandbox, it can only
// reach the sandbox's own network.
bool is_fresh_tcp(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  if (socket_int(fd, SO_DOMAIN) != AF_INET || socket_int(fd, SO_TYPE) != SOCK_STREAM ||
      socket_int(fd, SO_PROTOCOL) != IPPROTO_TCP)
    return false;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 && errno == ENOTCONN;
}

// A socket to the server on the sandbox's own 127.0.0.1, or an empty one.
UniqueFd connect_inside(int control, std::uint16_t port) {
  const char request = 'c';
  if (::send(control, &request, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return UniqueFd();
  pollfd answer{control, POLLIN, 0};
  if (::poll(&answer, 1, kAnswerWaitMs) <= 0) return UniqueFd();
  UniqueFd fd = receive_descriptor(control);
  if (!fd || !is_fresh_tcp(fd.get()) || set_nonblocking(fd.get()) != 0) return UniqueFd();
  const sockaddr_in in = loopback_address(port);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0) return fd;
  if (errno != EINPROGRESS) return UniqueFd();
  pollfd done{fd.get(), POLLOUT, 0};
  if (::poll(&done, 1, kConnectWaitMs) <= 0 || socket_int(fd.get(), SO_ERROR) != 0) return UniqueFd();
  return fd;
}

// Bytes on their way from one socket to the other.
struct Direction {
  std::string buffer;
  bool ended = false;     // the source has sent its end
  bool shut = false;      // that end has been passed on
};

struct Connection {
  UniqueFd client, server;
  Direction up, down;  // client to server, server to client
  bool broken = false;
  bool done() const { return broken || (up.shut && down.shut); }
};

short wanted(const Direction& incoming, const Direction& outgoing) {
  short events = 0;
  if (!incoming.ended && incoming.buffer.size() < kBufferSize) events |= POLLIN;
  if (!outgoing.buffer.empty()) events |= POLLOUT;
  return events;
}

// Reads into `d` from `from` and writes `d` out to `to`, as far as neither
// blocks; false on an error of either socket.
bool move(int from, int to, Direction& d, short from_events, short to_events) {
  if ((from_events & (POLLIN | POLLHUP | POLLERR)) && !d.ended) {
    char chunk[16384];
    const std::size_t room = kBufferSize - d.buffer.size();
    const ssize_t n = ::recv(from, chunk, std::min(room, sizeof chunk), 0);
    if (n == 0) d.ended = true;
    else if (n > 0) d.buffer.append(chunk, static_cast<std::size_t>(n));
    else if (errno != EAGAIN && errno != EINTR) return false;
  }
  if ((to_events & (POLLOUT | POLLERR)) && !d.buffer.empty()) {
    const ssize_t n = ::send(to, d.buffer.data(), d.buffer.size(), MSG_NOSIGNAL);
    if (n > 0) d.buffer.erase(0, static_cast<std::size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
  }
  if (d.ended && d.buffer.empty() && !d.shut) {
    ::shutdown(to, SHUT_WR);
    d.shut = true;
  }
  return true;
}

}  // namespace

HostRelay::HostRelay(std::uint16_t port, UniqueFd listener, UniqueFd host_end, UniqueFd sandbox_end, UniqueFd wake)
    : port_(port),
      listener_(std::move(listener)),
      host_end_(std::move(host_end)),
      sandbox_end_(std::move(sandbox_end)),
      wake_(std::move(wake)) {}

Result<std::unique_ptr<HostRelay>, int> HostRelay::listen(std::uint16_t port) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener) return fail(errno);
  // Connections of an earlier preview still closing must not hold the port;
  // a live listener still does.
  const int one = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in in = loopback_address(port);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0 ||
      ::listen(listener.get(), 64) != 0)
    return fail(errno);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return fail(errno);
  UniqueFd host_end(pair[0]), sandbox_end(pair[1]);
  UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return fail(errno);
  return std::unique_ptr<HostRelay>(
      new HostRelay(port, std::move(listener), std::move(host_end), std::move(sandbox_end), std::move(wake)));
}

Result<Ok, int> HostRelay::start() {
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error& e) {
    return fail(e.code().value());
  }
  return Ok{};
}

void HostRelay::stop() {
  if (wake_) {
    const eventfd_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  listener_.reset();
  host_end_.reset();
  sandbox_end_.reset();
}

void HostRelay::serve() {
  std::list<Connection> connections;
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    fds.push_back({wake_.get(), POLLIN, 0});
    fds.push_back({listener_.get(), POLLIN, 0});
    for (const Connection& c : connections) {
      fds.push_back({c.client.get(), wanted(c.up, c.down), 0});
      fds.push_back({c.server.get(), wanted(c.down, c.up), 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    std::size_t i = 2;
    for (Connection& c : connections) {
      const short client = fds[i++].revents, server = fds[i++].revents;
      if ((client | server) & POLLNVAL) c.broken = true;
      if (!c.broken && !move(c.client.get(), c.server.get(), c.up, client, server)) c.broken = true;
      if (!c.broken && !move(c.server.get(), c.client.get(), c.down, server, client)) c.broken = true;
      // A side that has hung up with nothing left to carry to it is done.
      if ((client & POLLHUP) && c.down.buffer.empty() && c.up.ended) c.broken = true;
      if ((server & POLLHUP) && c.up.buffer.empty() && c.down.ended) c.broken = true;
    }
    connections.remove_if([](const Connection& c) { return c.done(); });
    if (fds[1].revents & POLLIN) {
      UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!client || connections.size() >= kRelayConnections) continue;
      // A server that is not listening yet turns the client away: closed.
      UniqueFd server = connect_inside(host_end_.get(), port_);
      if (server) connections.push_back({std::move(client), std::move(server), {}, {}, false});
    }
  }
}

}  // namespace velmar::sandbox
