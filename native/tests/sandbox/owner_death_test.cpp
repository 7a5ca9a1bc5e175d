// An application that dies while a check or a preview runs takes the whole
// sandbox with it: the owner here is a forked child, run as the sandbox
// user, that is killed with SIGKILL at a chosen moment; afterwards no
// process of its sandbox may remain on the machine and the preview's port
// must be free again.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "sandbox/here.hpp"
#include "sandbox/http_get.hpp"
#include "sandbox/preview.hpp"
#include "sandbox/run.hpp"
#include "sandbox/scene.hpp"
#include "sandbox/unprivileged.hpp"
#include "support/loopback_port.hpp"

namespace velmar::sandbox {
namespace {

namespace fs = std::filesystem;
using test::processes_holding;
using test::Scene;

fs::path first_program() { return fs::path(test::binary_dir()) / "velmar-sandbox-helper"; }

// A check that leaves a daemon of its own session behind and then waits;
// every process of it holds the token (its first argument) in its command
// line.
constexpr const char* kOrphanCheck = R"(
import os, sys, time
if os.fork() == 0:
    os.setsid()
    time.sleep(600)
    os._exit(0)
print("running", flush=True)
time.sleep(600)
)";

// A server that keeps the token in its command line while it serves.
constexpr const char* kOrphanServer = R"(
import http.server, os
http.server.ThreadingHTTPServer(("127.0.0.1", int(os.environ["PORT"])),
                                http.server.SimpleHTTPRequestHandler).serve_forever()
)";

enum class Work { Check, Preview };
enum class Moment {
  Starting,  // as soon as bubblewrap shows, while it sets the sandbox up
  Running,   // once the program runs (the check has written, the server answers)
};

struct Row {
  const char* name;
  Work work;
  Moment moment;
  // Owners killed one after another: a kill in the first milliseconds of
  // bubblewrap's start lands in its setup handshake only now and then.
  int owners;
};

// The owner's body, in the forked child: starts the work, writes one byte
// on `told` once it runs, and waits to be killed.
[[noreturn]] void own_sandbox(Work work, const Scene& scene, const std::string& token, std::uint16_t port, int told) {
  if (test::running_as_root() && (::setgroups(0, nullptr) != 0 || ::setresgid(test::kNobody, test::kNobody, test::kNobody) != 0 ||
                                  ::setresuid(test::kNobody, test::kNobody, test::kNobody) != 0))
    ::_exit(2);
  auto tell = [told] { [[maybe_unused]] const auto n = ::write(told, "r", 1); };
  if (work == Work::Check) {
    Profile profile = scene.profile();
    profile.entry = first_program();
    StopSignal never;
    Limits limits;
    limits.on_output = [&](const std::string&) { tell(); };
    [[maybe_unused]] auto outcome =
        run(profile, Program{"python3", {"-c", kOrphanCheck, token}}, never, *steady_wait_clock(), limits);
    ::_exit(3);  // the check never ends by itself
  }
  auto preview = Preview::start(scene.profile(), Program{"python3", {"-c", kOrphanServer, token}}, port, first_program(),
                                *steady_wait_clock());
  if (!preview) ::_exit(4);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up && test::http_get(port, "/").empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  tell();
  for (;;) ::pause();
}

// Waits, at most `limit`, for `done`; whether it held.
bool wait_until(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Whether bubblewrap itself runs with `token` in its command line: the
// keeper that starts it holds the token too, a moment earlier.
bool bubblewrap_holds(const std::string& token) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code link_ec;
    if (fs::read_symlink(entry.path() / "exe", link_ec) != kBwrap) continue;
    if (test::command_line(entry.path()).find(token) != std::string::npos) return true;
  }
  return false;
}

// Kills whatever a failed row left behind, so that it is not left to the
// next one, and names each process (pid and command line).
std::string kill_holders(const std::string& token) {
  std::string named;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::string cmdline = test::command_line(entry.path());
    if (cmdline.find(token) == std::string::npos) continue;
    ::kill(std::stoi(name), SIGKILL);
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    named += "\n  " + name + " " + cmdline.substr(0, 120);
  }
  return named;
}

// Starts one owner, kills it at the row's moment and proves that nothing
// holding `token` is left; a failure names what was.
void kill_owner_and_look(const Row& row, const Scene& scene, const std::string& token) {
  const std::uint16_t port = test::free_port();
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    ::close(ends[0]);
    own_sandbox(row.work, scene, token, port, ends[1]);
  }
  ::close(ends[1]);
  UniqueFd told(ends[0]);

  bool reached = false;
  if (row.moment == Moment::Starting) {
    // No pause between looks: the moment is the first few milliseconds.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reached && std::chrono::steady_clock::now() < give_up) reached = bubblewrap_holds(token);
  } else {
    pollfd p{told.get(), POLLIN, 0};
    reached = ::poll(&p, 1, 30000) == 1 && (p.revents & POLLIN);
  }
  ::kill(owner, SIGKILL);
  int status = 0;
  while (::waitpid(owner, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(reached) << "the owner never reached the moment of its death";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the owner ended by itself, status " << status;

  // The kernel ends an orphaned sandbox at once; 10 seconds only absorb a
  // busy machine. Nothing at all may remain, bubblewrap included, whether
  // the owner died in the middle of bubblewrap's setup or later.
  const bool gone = wait_until(std::chrono::seconds(10), [&] { return processes_holding(token) == 0; });
  if (!gone) ADD_FAILURE() << "processes of the sandbox outlived their owner:" << kill_holders(token);
  kill_holders(token);
  if (row.work == Work::Preview) {
    EXPECT_TRUE(wait_until(std::chrono::seconds(10), [&] { return test::port_bindable(port); }))
        << "port " << port << " is still held";
  }
}

class OwnerDeath : public ::testing::TestWithParam<Row> {};

TEST_P(OwnerDeath, NothingOfTheSandboxOutlivesItsOwner) {
  SKIP_WITHOUT_SANDBOX();
  const Row row = GetParam();
  Scene scene;
  for (int n = 0; n < row.owners && !HasFailure(); ++n) {
    SCOPED_TRACE("owner " + std::to_string(n + 1) + " of " + std::to_string(row.owners));
    kill_owner_and_look(row, scene, "velmar-orphan-" + std::to_string(::getpid()) + "-" + row.name + "-" + std::to_string(n));
  }
}

INSTANTIATE_TEST_SUITE_P(SandboxOwnerDeath, OwnerDeath,
                         ::testing::Values(Row{"CheckStarting", Work::Check, Moment::Starting, 16},
                                           Row{"CheckRunning", Work::Check, Moment::Running, 1},
                                           Row{"PreviewStarting", Work::Preview, Moment::Starting, 16},
                                           Row{"PreviewRunning", Work::Preview, Moment::Running, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmar::sandbox
