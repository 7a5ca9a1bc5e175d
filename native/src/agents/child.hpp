#pragma once
// An agent program started from an argument vector (never a shell string)
// as the leader of a new process group, with its three standard streams
// piped. Dropping the guard kills the whole group, so nothing the agent
// started outlives it, and reaps the child.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::agents {

struct Launch {
  std::filesystem::path program;
  std::vector<std::string> args;         // without the program itself
  std::vector<std::string> environment;  // the child's whole environment, NAME=value
  std::filesystem::path cwd;             // empty: this process's own
};

// This process's environment with `set` laid over it and `remove` taken out.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& set,
                                           const std::vector<std::string>& remove);

class OwnedChild {
 public:
  // The error is the system's errno text; the caller names the operation.
  static Result<OwnedChild, int> spawn(const Launch& launch);
  OwnedChild(OwnedChild&& other) noexcept;
  OwnedChild& operator=(OwnedChild&&) = delete;
  ~OwnedChild();

  pid_t pid() const { return pid_; }
  // SIGKILL to the whole group; errors ignored.
  void kill_group() const;
  // Leaves the process running and unreaped: its new owner waits for it.
  void forget() { pid_ = -1; }

  UniqueFd stdin_pipe, stdout_pipe, stderr_pipe;

 private:
  OwnedChild() = default;
  pid_t pid_ = -1;
};

// Whether the child has ended, without reaping it: nullopt while it runs;
// true for a normal exit with status 0. The error is errno.
Result<std::optional<bool>, int> probe_exit(pid_t pid);

}  // namespace velmar::agents
