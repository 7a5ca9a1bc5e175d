/*
 * Carries a descriptor as SCM_RIGHTS ancillary data beside one filler byte, whose value the
 * receiver ignores. Both calls retry when a signal interrupts them, and neither keeps state
 * between messages.
 */
#include "sandbox/relay_channel.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmar::sandbox {

namespace {

// Room for a few descriptors, so a message with more is seen whole (and its
// extras closed) rather than cut.
constexpr int kRoom = 8;

}  // namespace

// The kernel gives the receiver a duplicate, so the caller still owns `fd` and has to close it.
bool send_descriptor(int channel, int fd) {
  char byte = 's';
  iovec io{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  ssize_t n;
  while ((n = ::sendmsg(channel, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

UniqueFd receive_descriptor(int channel) {
  char byte;
  iovec io{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRoom)] = {};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  while ((n = ::recvmsg(channel, &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (n <= 0) {
    // A return of 0 sets no errno, so a closed peer would otherwise leave a stale code.
    if (n == 0) errno = EPIPE;
    return UniqueFd();
  }
  UniqueFd first;
  // Truncation means more was sent than fitted, so the message is refused even if one descriptor
  // arrived.
  bool extra = (msg.msg_flags & MSG_CTRUNC) != 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    // Payload bytes over descriptor size: with 4-byte ints, 8 bytes after the header give 2.
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (!first) first.reset(fd);
      else {
        ::close(fd);
        extra = true;
      }
    }
  }
  if (!first || extra) {
    errno = EPROTO;
    return UniqueFd();
  }
  return first;
}

}  // namespace velmar::sandbox
