#pragma once
// Opening the sign-in script in a terminal window. Only argument-vector
// forms are used: the script's path is one argument, never part of a
// command string a terminal would split or a shell would read.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"

namespace velmar::agents {

class TerminalLauncher {
 public:
  virtual ~TerminalLauncher() = default;
  // Ok once a terminal took the script; io_error "Open CLI sign in" when no
  // terminal can be started; invalid_argument when every one refused it.
  virtual Result<Ok, NativeError> open(const std::filesystem::path& script) = 0;
};

// Tries, in order, the terminals found on PATH: xdg-terminal-exec PATH,
// gnome-terminal -- PATH, konsole -e PATH, xfce4-terminal -x PATH,
// xterm -e PATH. A terminal still running after a short wait has the script.
std::shared_ptr<TerminalLauncher> desktop_terminal_launcher();

struct TerminalCandidate {
  std::string program;
  std::vector<std::string> args_before_script;
};
std::vector<TerminalCandidate> terminal_candidates();

}  // namespace velmar::agents
