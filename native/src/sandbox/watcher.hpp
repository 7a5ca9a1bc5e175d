#pragma once
// The sandbox's keeper outside it: a small process of our helper that starts
// bubblewrap and outlives it. Bubblewrap asks for its parent-death signal
// only partway into its start, and a sandbox whose owner dies in that
// window can leave bubblewrap's first process blocked for good. The keeper
// takes over every process bubblewrap leaves behind (it is their child
// subreaper) and, once the application's end of its pipe closes, whether
// the application stopped the sandbox or died, kills bubblewrap's group and
// each of those, reaps until none is left and reports bubblewrap's status.
namespace velmar::sandbox {

inline constexpr const char* kWatchFlag = "--sandbox-watch";
// Held open for writing by the application while it watches the sandbox;
// the keeper sees end of file once it is closed, by `end` or by death.
inline constexpr int kAliveFd = 5;
// Where the keeper writes bubblewrap's wait status, in decimal, before it
// ends.
inline constexpr int kStatusFd = 6;

// `--sandbox-watch -- BWRAP [ARGS...]` with kAliveFd and kStatusFd open:
// runs BWRAP (an absolute path) leading a group of its own, with the
// standard streams and the info and relay descriptors, and answers 0 once
// everything it started is reaped (127 when BWRAP could not be started).
int watch(char** bwrap);

}  // namespace velmar::sandbox
