#include "agents/terminal.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "agents/child.hpp"
#include "support/start_thread.hpp"

namespace velmar::agents {

namespace {

constexpr auto kSettle = std::chrono::milliseconds(1500);

std::optional<std::filesystem::path> on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest(path);
  for (;;) {
    const auto colon = rest.find(':');
    const std::filesystem::path dir(std::string(rest.substr(0, colon)));
    if (dir.is_absolute() && ::access((dir / program).c_str(), X_OK) == 0) return dir / program;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

class DesktopTerminal final : public TerminalLauncher {
 public:
  Result<Ok, NativeError> open(const std::filesystem::path& script) override {
    bool started_any = false;
    for (const auto& candidate : terminal_candidates()) {
      auto program = on_path(candidate.program);
      if (!program) continue;
      Launch launch{*program, candidate.args_before_script, child_environment({}, {}), {}};
      launch.args.push_back(script.native());
      auto child = OwnedChild::spawn(launch);
      if (!child) continue;
      started_any = true;
      const pid_t pid = child->pid();
      // The terminal must outlive this command: it leaves the guard's
      // process group kill out and is reaped by a waiter of its own.
      const auto deadline = std::chrono::steady_clock::now() + kSettle;
      std::optional<bool> exited_ok;
      while (std::chrono::steady_clock::now() < deadline) {
        auto ended = probe_exit(pid);
        if (!ended) break;
        if (*ended) {
          exited_ok = **ended;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      release(std::move(*child));
      if (!exited_ok || *exited_ok) return Ok{};
    }
    if (!started_any) return fail(NativeError::io_message("Open CLI sign in", std::nullopt, "No terminal was found"));
    return fail(NativeError::invalid("Terminal could not open; run the sign-in command manually"));
  }

 private:
  // Hands the terminal to a detached waiter so that it is reaped whenever
  // the user closes it, without killing it now.
  static void release(OwnedChild child) {
    const pid_t pid = child.pid();
    child.stdin_pipe.reset();
    // Its output pipes stay open while it runs, so it never writes into a
    // closed pipe.
    auto waiter = start_detached("terminal waiter", [pid, out = std::move(child.stdout_pipe),
                                                     err = std::move(child.stderr_pipe)] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    });
    // The terminal stays open all the same; it is only reaped at exit.
    if (!waiter) std::fprintf(stderr, "Velmar: %s\n", waiter.error().text().c_str());
    child.forget();
  }
};

}  // namespace

std::vector<TerminalCandidate> terminal_candidates() {
  return {{"xdg-terminal-exec", {}},
          {"gnome-terminal", {"--"}},
          {"konsole", {"-e"}},
          {"xfce4-terminal", {"-x"}},
          {"xterm", {"-e"}}};
}

std::shared_ptr<TerminalLauncher> desktop_terminal_launcher() { return std::make_shared<DesktopTerminal>(); }

}  // namespace velmar::agents
