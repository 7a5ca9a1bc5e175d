/*
 * Runs an McpState on a socket in a temporary folder, with a FakePage on its other side. A test
 * calls start(), sends a request line through connect_raw and write_all, and the request reaches
 * the page as an event that a responder, or the test itself, answers through state_. read_to_end
 * then collects the reply, returning only when the connection ends or recv fails. state_ is null
 * until start() has run, so no responder may fire before it.
 */
#pragma once
// A running bridge in a private temporary folder, a fake page, and a raw
// socket client for driving the protocol byte by byte.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "automation/fake_page.hpp"
#include "automation/mcp_state.hpp"
#include "support/unique_fd.hpp"

namespace velmar::automation::testing {

namespace fs = std::filesystem;

// Short, because a socket path must fit in 108 bytes.
struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/vat-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() {
    // The error_code overload reports a failed removal through ec instead of throwing, which
    // matters inside a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

inline UniqueFd connect_raw(const fs::path& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // A failed connect gives back an empty UniqueFd, and the opened socket is closed on return.
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return UniqueFd();
  return fd;
}

inline void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing after the server has closed its end would raise SIGPIPE and
    // end the whole test process.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything the server writes until it closes the connection.
inline std::string read_to_end(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

inline std::string round_trip(const fs::path& socket, std::string_view bytes) {
  auto fd = connect_raw(socket);
  write_all(fd.get(), bytes);
  return read_to_end(fd.get());
}

inline std::string request_line(const std::string& id, const std::string& tool, const Json& arguments = Json::object()) {
  return Json{{"id", id}, {"tool", tool}, {"arguments", arguments}}.dump() + "\n";
}

// With exceptions off, text that is not JSON yields a discarded value, so the caller's comparison
// fails rather than the parse throwing.
inline Json parse_response(const std::string& line) { return Json::parse(line, nullptr, false); }

class BridgeTest : public ::testing::Test {
 protected:
  // Responders capture this and use state_, which is destroyed before page_. set_responder waits
  // for a running responder to finish, so none can touch state_ afterwards.
  ~BridgeTest() override { page_->set_responder(nullptr); }
  fs::path socket_path() const { return dir_.path / "mcp" / "bridge.sock"; }
  fs::path descriptor_path() const { return dir_.path / "desc" / "desktop.json"; }

  McpState& start(ServerLimits limits = {}, bool ready = true) {
    McpState::Options options{descriptor_path(), socket_path(), limits, [this] { ++ai_cancels_; }};
    state_ = std::make_unique<McpState>(page_, options);
    auto on = state_->enable(true);
    EXPECT_TRUE(on) << (on ? "" : on.error().text());
    if (ready) {
      EXPECT_TRUE(state_->ready(true));
    }
    return *state_;
  }

  // The interface's usual path: claim, then answer with `result`.
  void answer_with(Json result) {
    page_->set_responder([this, result](const Json& request) {
      const std::string id = request["id"];
      const std::uint64_t epoch = request["epoch"];
      if (state_->claim(id, epoch).value()) (void)state_->respond(id, epoch, result, std::nullopt);
    });
  }
  // Claims and keeps the request waiting.
  void claim_only() {
    page_->set_responder([this](const Json& request) { (void)state_->claim(request["id"], request["epoch"]); });
  }

  // Declared first and so destroyed last: the folder is removed after state_ has gone.
  TempDir dir_;
  std::shared_ptr<FakePage> page_ = std::make_shared<FakePage>();
  std::unique_ptr<McpState> state_;
  std::atomic<int> ai_cancels_{0};
};

}  // namespace velmar::automation::testing
