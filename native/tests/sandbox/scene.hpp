#pragma once
// The host around a sandbox under test: a workspace, the user's real
// project beside it, a home folder holding a secret, a Unix socket that
// stands for the automation socket, a session bus, a TCP listener on
// 127.0.0.1, all reachable by the sandbox user outside any sandbox.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "sandbox/profile.hpp"
#include "sandbox/unprivileged.hpp"
#include "support/temp_dir.hpp"
#include "support/unique_fd.hpp"
#include "test_paths.hpp"

extern char** environ;

namespace velmar::test {

// Runs argv outside any sandbox and answers its standard output.
inline std::string run_outside(const std::vector<std::string>& args) {
  int ends[2];
  if (::pipe(ends) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  std::string out;
  char chunk[4096];
  ssize_t n;
  while (rc == 0 && (n = ::read(ends[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  ::close(ends[0]);
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return out;
}

class Scene {
 public:
  Scene() {
    namespace fs = std::filesystem;
    fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    workspace_ = root_ / "copy" / "project";
    fs::create_directories(workspace_);
    fs::create_directories(root_ / "real");
    for (const auto& d : {workspace_, root_ / "real"}) give_away(d);
    // Not beneath /tmp, so that only the home folder's own cover hides it.
    std::string home = (fs::path(binary_dir()) / "sandbox-home-XXXXXX").string();
    if (!::mkdtemp(home.data())) throw std::runtime_error("mkdtemp home");
    home_ = home;
    ::chmod(home_.c_str(), 0755);
    std::ofstream(home_ / "secret.txt") << "top secret";
    ::chmod((home_ / "secret.txt").c_str(), 0644);

    socket_ = root_ / "automation.sock";
    unix_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    std::snprintf(un.sun_path, sizeof un.sun_path, "%s", socket_.c_str());
    if (::bind(unix_.get(), reinterpret_cast<sockaddr*>(&un), sizeof un) != 0 || ::listen(unix_.get(), 16) != 0)
      throw std::runtime_error("unix listener");
    ::chmod(socket_.c_str(), 0777);

    tcp_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof in;
    if (::bind(tcp_.get(), reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || ::listen(tcp_.get(), 16) != 0 ||
        ::getsockname(tcp_.get(), reinterpret_cast<sockaddr*>(&in), &len) != 0)
      throw std::runtime_error("tcp listener");
    port_ = ntohs(in.sin_port);
    start_bus();
  }
  ~Scene() {
    if (bus_pid_ > 0) {
      ::kill(bus_pid_, SIGKILL);
      ::waitpid(bus_pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  const std::filesystem::path& root() const { return root_.path(); }
  const std::filesystem::path& workspace() const { return workspace_; }
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path real_project() const { return root_ / "real"; }
  const std::filesystem::path& socket() const { return socket_; }
  int port() const { return port_; }
  const std::string& bus() const { return bus_; }

  // The profile of a check in this scene: HOME and TMPDIR inside the copy.
  sandbox::Profile profile() const {
    sandbox::Profile p;
    p.workspace = std::filesystem::canonical(workspace_);
    p.home = home_;
    for (const char* sub : {".velmar-command-home", ".velmar-command-tmp"})
      std::filesystem::create_directories(p.workspace / sub);
    p.environment = {{"PATH", "/usr/bin:/bin"},
                     {"HOME", (p.workspace / ".velmar-command-home").string()},
                     {"TMPDIR", (p.workspace / ".velmar-command-tmp").string()}};
    return p;
  }

 private:
  static void give_away(const std::filesystem::path& folder) {
    if (running_as_root() && ::chown(folder.c_str(), kNobody, kNobody) != 0)
      throw std::runtime_error("chown " + folder.string());
  }

  // A session bus of the test's own, so the row does not depend on the
  // caller's; on Linux it listens on an abstract socket.
  void start_bus() {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    const int rc = ::posix_spawnp(&bus_pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (rc != 0) {
      ::close(ends[0]);
      bus_pid_ = -1;
      throw std::runtime_error("dbus-daemon did not start");
    }
    char c;
    while (::read(ends[0], &c, 1) == 1 && c != '\n') bus_ += c;
    ::close(ends[0]);
  }

  TempDir root_;
  std::filesystem::path workspace_, home_, socket_;
  UniqueFd unix_, tcp_;
  int port_ = 0;
  pid_t bus_pid_ = -1;
  std::string bus_;
};

}  // namespace velmar::test
