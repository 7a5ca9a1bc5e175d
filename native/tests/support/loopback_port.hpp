#pragma once
// Ports on the host's 127.0.0.1, for tests of servers that must take one
// and give it back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "support/unique_fd.hpp"

namespace velmar::test {

// A free port on 127.0.0.1 at this moment.
inline std::uint16_t free_port() {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof in;
  ::bind(s.get(), reinterpret_cast<sockaddr*>(&in), sizeof in);
  ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&in), &len);
  return ntohs(in.sin_port);
}

// Whether a new listener could take `port` now, that is nothing holds it.
inline bool port_bindable(std::uint16_t port) {
  UniqueFd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int one = 1;
  ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(port);
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return ::bind(s.get(), reinterpret_cast<sockaddr*>(&in), sizeof in) == 0 && ::listen(s.get(), 1) == 0;
}

}  // namespace velmar::test
