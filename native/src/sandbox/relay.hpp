#pragma once
// The inside half of a preview's relay: our own executable, run as the
// sandbox's first program. It starts the server and, each time the host
// asks on the control descriptor, makes a fresh unconnected TCP socket in
// the sandbox's own network and hands it over. The host connects that socket
// to the server's port itself, so the server is reachable from the host
// while nothing inside can reach the host's network: no host socket ever
// enters the sandbox.
#include <optional>

namespace velmar::sandbox {

inline constexpr const char* kRelayFlag = "--preview-relay";
// A check's first program: runs the program and writes its wait status, in
// decimal, on the descriptor kRelayFd, since bubblewrap's own exit code
// cannot tell a death by signal N from an exit with 128 + N.
inline constexpr const char* kEntryFlag = "--check-entry";
// Where the relay executable is shown, read-only, inside the sandbox (on the
// empty scratch folder over /run).
inline constexpr const char* kRelayInside = "/run/velmar-preview-relay";
// The control descriptor the relay finds open: the first after bubblewrap's
// info descriptor.
inline constexpr int kRelayFd = 4;

// `--preview-relay -- PROGRAM [ARGS...]`: runs PROGRAM (looked up on PATH)
// and serves socket requests until it ends; `--check-entry -- PROGRAM
// [ARGS...]` runs it and reports its wait status. Both answer its exit code
// (128 + N for a signal N). Both kill the program and end as soon as the
// application's end of kRelayFd has gone, so that an application that dies
// takes its sandboxes along. `--sandbox-watch` is the keeper outside the
// sandbox (sandbox/watcher.hpp). None for any other first argument.
std::optional<int> run_relay_from_arguments(int argc, char** argv);

}  // namespace velmar::sandbox
