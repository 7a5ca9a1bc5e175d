#include "support/tls_test_server.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <sstream>

extern char** environ;

namespace velmar::test {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kStartLimitMs = 30'000;

// Reads the server's one line of ports; empty when it died or was too slow.
std::string read_ports_line(int fd) {
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kStartLimitMs) != 1 || read(fd, &c, 1) != 1) return {};
    line.push_back(c);
  }
  return line;
}

}  // namespace

TlsTestServer::TlsTestServer() {
  char pattern[] = "/tmp/velmar-tls-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    ADD_FAILURE() << "cannot make a temporary folder";
    return;
  }
  dir_ = pattern;

  int out[2];
  int in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot make a pipe";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  const std::string script = std::string(VELMAR_SOURCE_DIR) + "/tests/support/tls_test_server.py";
  const std::string dir = dir_.string();
  char* argv[] = {const_cast<char*>(kPython), const_cast<char*>(script.c_str()), const_cast<char*>(dir.c_str()),
                  nullptr};
  pid_t pid;
  const int spawned = posix_spawn(&pid, kPython, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(in[0]);
  keep_alive_fd_ = in[1];
  if (spawned != 0) {
    close(out[0]);
    ADD_FAILURE() << "cannot start " << script;
    return;
  }
  pid_ = pid;

  std::istringstream ports(read_ports_line(out[0]));
  close(out[0]);
  if (!(ports >> main_port >> outsider_port >> misnamed_port >> silent_port)) {
    ADD_FAILURE() << "the test server did not report its ports";
  }
}

TlsTestServer::~TlsTestServer() {
  if (keep_alive_fd_ >= 0) close(keep_alive_fd_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;  // a leftover temporary folder fails nothing
    std::filesystem::remove_all(dir_, ignored);
  }
}

std::string TlsTestServer::trusted_ca_pem() const { return read_file(dir_ / "trusted-ca.pem"); }
std::string TlsTestServer::outsider_ca_pem() const { return read_file(dir_ / "outsider-ca.pem"); }

std::future<RequestOutcome> start_request(boost::asio::any_io_executor executor, const HttpClient& client,
                                          HttpRequest request) {
  // The optional only makes the result default-constructible for co_spawn.
  return boost::asio::co_spawn(
      executor,
      [&client, request = std::move(request)]() mutable -> boost::asio::awaitable<RequestOutcome> {
        co_return co_await client.request(std::move(request));
      },
      boost::asio::use_future);
}

Result<HttpResponse, HttpError> fetch(const HttpClient& client, HttpRequest request, std::chrono::seconds limit) {
  boost::asio::io_context io;
  auto done = start_request(io.get_executor(), client, std::move(request));
  io.run_for(limit);
  if (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    ADD_FAILURE() << "the request did not finish";
    return fail(HttpError{HttpErrorKind::io, "unfinished"});
  }
  return std::move(*done.get());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string header_of(const HttpResponse& response, std::string_view name) {
  const std::string* value = response.header(name);
  return value ? *value : "<absent>";
}

}  // namespace velmar::test
