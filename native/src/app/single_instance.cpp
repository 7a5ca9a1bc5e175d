#include "app/single_instance.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <optional>

#include "app/config_dir.hpp"
#include "support/native_error.hpp"
#include "support/os_error.hpp"
#include "support/start_thread.hpp"

// Wire format, little-endian: u32 body length, then the body: u32 argument
// count, each argument as u32 length + bytes, then u32 length + bytes of the
// working directory. The receiver answers one byte once it has the message.

namespace velmar::app {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kAck = 1;

std::optional<sockaddr_un> socket_address(const fs::path& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The kernel silently ignores bytes past sun_path; a cut name would be a
  // different socket.
  if (socket.native().size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, socket.c_str(), socket.native().size() + 1);
  return addr;
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(const char* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

std::optional<std::string> encode(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.size() > kMaxHandOverArgs) return std::nullopt;
  std::string body;
  put_u32(body, static_cast<std::uint32_t>(args.size()));
  for (const auto& a : args) {
    if (a.size() > kMaxHandOverBytes) return std::nullopt;
    put_u32(body, static_cast<std::uint32_t>(a.size()));
    body += a;
  }
  if (cwd.size() > kMaxHandOverBytes) return std::nullopt;
  put_u32(body, static_cast<std::uint32_t>(cwd.size()));
  body += cwd;
  if (body.size() > kMaxHandOverBytes) return std::nullopt;
  std::string message;
  put_u32(message, static_cast<std::uint32_t>(body.size()));
  return message + body;
}

struct Decoded {
  std::vector<std::string> args;
  std::string cwd;
};

std::optional<Decoded> decode(const std::string& body) {
  std::size_t pos = 0;
  auto next_u32 = [&]() -> std::optional<std::uint32_t> {
    if (body.size() - pos < 4) return std::nullopt;
    auto v = get_u32(body.data() + pos);
    pos += 4;
    return v;
  };
  auto next_bytes = [&]() -> std::optional<std::string> {
    auto len = next_u32();
    if (!len || body.size() - pos < *len) return std::nullopt;
    std::string s = body.substr(pos, *len);
    pos += *len;
    return s;
  };
  auto count = next_u32();
  if (!count || *count > kMaxHandOverArgs) return std::nullopt;
  Decoded out;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto arg = next_bytes();
    if (!arg) return std::nullopt;
    out.args.push_back(std::move(*arg));
  }
  auto cwd = next_bytes();
  if (!cwd || pos != body.size()) return std::nullopt;
  out.cwd = std::move(*cwd);
  return out;
}

// Waits for `events` on fd until the deadline; false on timeout or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (rc > 0) return (p.revents & events) != 0;
    if (rc < 0 && errno != EINTR) return false;
  }
}

bool send_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool recv_exact(int fd, char* out, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    ssize_t n = ::recv(fd, out, size, 0);
    if (n > 0) {
      out += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!wait_for(fd, POLLIN, deadline)) return false;
    } else {
      return false;  // closed early, or an error
    }
  }
  return true;
}

// Connects without blocking; a full backlog is retried until the deadline.
UniqueFd connect_until(const sockaddr_un& addr, Clock::time_point deadline) {
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return {};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) return fd;
    if (errno != EAGAIN && errno != EINTR) return {};  // no socket, or nobody listening
    if (Clock::now() >= deadline) return {};
    ::usleep(10'000);
  }
}

}  // namespace

Result<fs::path, std::string> instance_socket_path() {
  VELMAR_TRY(fs::path dir, runtime_dir());
  return dir / "instance.sock";
}

bool try_hand_over_at(const fs::path& socket, const std::vector<std::string>& args, const std::string& cwd,
                      std::chrono::milliseconds timeout) {
  auto addr = socket_address(socket);
  auto message = encode(args, cwd);
  if (!addr || !message) return false;
  auto deadline = Clock::now() + timeout;
  UniqueFd fd = connect_until(*addr, deadline);
  if (!fd || !send_all(fd.get(), *message, deadline)) return false;
  char ack = 0;
  return recv_exact(fd.get(), &ack, 1, deadline) && ack == kAck;
}

bool try_hand_over(const std::vector<std::string>& args, const std::string& cwd) {
  auto socket = instance_socket_path();
  return socket && try_hand_over_at(*socket, args, cwd);
}

Result<std::unique_ptr<InstanceListener>, std::string> InstanceListener::start(
    const fs::path& socket, OnHandOver on_hand_over, std::chrono::milliseconds read_timeout) {
  auto addr = socket_address(socket);
  if (!addr) return fail("instance socket path is too long: " + display_path(socket));
  // Whoever holds the instance lock owns the name, so a socket found here is
  // a leftover of a run that ended without removing it.
  if (::unlink(socket.c_str()) != 0 && errno != ENOENT)
    return fail("could not remove the old instance socket " + display_path(socket) + ": " + os_error_text(errno));
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return fail("could not create the instance socket: " + os_error_text(errno));
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0 || ::listen(fd.get(), 16) != 0)
    return fail("could not listen on " + display_path(socket) + ": " + os_error_text(errno));
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
  if (!stop) {
    int err = errno;
    ::unlink(socket.c_str());
    return fail("could not start the instance listener: " + os_error_text(err));
  }
  std::unique_ptr<InstanceListener> listener(
      new InstanceListener(socket, std::move(fd), std::move(stop), std::move(on_hand_over), read_timeout));
  // Dropped without its thread, the listener still removes its socket.
  auto thread = start_thread("instance listener", [l = listener.get()] { l->run(); });
  if (!thread) return fail(thread.error().text());
  listener->thread_ = std::move(*thread);
  return listener;
}

InstanceListener::InstanceListener(fs::path socket, UniqueFd listen_fd, UniqueFd stop_fd, OnHandOver on_hand_over,
                                   std::chrono::milliseconds read_timeout)
    : socket_(std::move(socket)),
      listen_fd_(std::move(listen_fd)),
      stop_fd_(std::move(stop_fd)),
      on_hand_over_(std::move(on_hand_over)),
      read_timeout_(read_timeout) {}

InstanceListener::~InstanceListener() {
  std::uint64_t one = 1;
  if (::write(stop_fd_.get(), &one, sizeof(one)) != sizeof(one))
    std::fprintf(stderr, "Velmar: could not stop the instance listener: %s\n", os_error_text(errno).c_str());
  if (thread_.joinable()) thread_.join();
  ::unlink(socket_.c_str());
}

struct InstanceListener::Peer {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string received;  // the length prefix and as much of the body as has come
};

void InstanceListener::run() {
  std::vector<Peer> peers;
  std::vector<pollfd> fds;
  for (;;) {
    fds.assign({{listen_fd_.get(), POLLIN, 0}, {stop_fd_.get(), POLLIN, 0}});
    auto next_deadline = Clock::time_point::max();
    for (const auto& peer : peers) {
      fds.push_back({peer.fd.get(), POLLIN, 0});
      next_deadline = std::min(next_deadline, peer.deadline);
    }
    int wait_ms = -1;
    if (!peers.empty()) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(next_deadline - Clock::now()).count();
      wait_ms = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    if (::poll(fds.data(), fds.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "Velmar: instance listener stopped: %s\n", os_error_text(errno).c_str());
      return;
    }
    if (fds[1].revents) return;
    // Serve the peers that have something first, then drop the ones out of
    // time, then take new ones.
    const auto now = Clock::now();
    std::vector<Peer> kept;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      Peer& peer = peers[i];
      if (fds[i + 2].revents && !read_from(peer)) continue;
      if (now >= peer.deadline) continue;
      kept.push_back(std::move(peer));
    }
    peers = std::move(kept);
    if (fds[0].revents) accept_peers(peers);
  }
}

void InstanceListener::accept_peers(std::vector<Peer>& peers) {
  for (;;) {
    UniqueFd fd(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) {
      if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) return;
      // Out of descriptors and the like: report, then pause instead of
      // spinning on a socket that stays readable.
      std::fprintf(stderr, "Velmar: instance hand-over could not be accepted: %s\n", os_error_text(errno).c_str());
      pollfd stop{stop_fd_.get(), POLLIN, 0};
      ::poll(&stop, 1, 100);
      return;
    }
    // The message grants files to the page, so only our own user may send it.
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
      std::fprintf(stderr, "Velmar: could not identify an instance hand-over sender: %s\n",
                   os_error_text(errno).c_str());
      continue;
    }
    if (cred.uid != ::geteuid()) {
      std::fprintf(stderr, "Velmar: refused an instance hand-over from uid %u\n", static_cast<unsigned>(cred.uid));
      continue;
    }
    // Many open connections at once are not launches; the oldest goes first.
    if (peers.size() >= kMaxHandOverPeers) peers.erase(peers.begin());
    peers.push_back(Peer{std::move(fd), Clock::now() + read_timeout_, {}});
  }
}

bool InstanceListener::read_from(Peer& peer) {
  char chunk[16 * 1024];
  for (;;) {
    // Never read past the message: the length prefix, then the body it announces.
    std::size_t want = 4 - std::min<std::size_t>(peer.received.size(), 4);
    if (peer.received.size() >= 4) {
      const std::uint32_t size = get_u32(peer.received.data());
      if (size > kMaxHandOverBytes) return false;
      want = 4 + size - peer.received.size();
    }
    if (want == 0) break;
    const ssize_t n = ::recv(peer.fd.get(), chunk, std::min(want, sizeof(chunk)), 0);
    if (n > 0) {
      peer.received.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;  // wait for more, or the peer closed or failed
  }
  auto message = decode(peer.received.substr(4));
  if (!message) return false;
  // Acknowledge before acting: the sender may end as soon as it has the
  // answer, and a sender that never saw it starts on its own instead.
  if (!send_all(peer.fd.get(), std::string_view(&kAck, 1), peer.deadline)) return false;
  peer.fd.reset();
  if (on_hand_over_) on_hand_over_(std::move(message->args), std::move(message->cwd));
  return false;
}

}  // namespace velmar::app
