#pragma once
// Starting bubblewrap: an argument array (never a shell string), the given
// environment only, standard input on the null device, the leader of a
// process group of its own, and nothing inherited but the descriptors named;
// through our keeper (sandbox/watcher.hpp) when one is given.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/relay.hpp"
#include "sandbox/watcher.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace velmar::sandbox {

// The descriptor bubblewrap reports on: the first free one after the
// standard streams.
inline constexpr int kInfoFd = 3;
static_assert(kRelayFd == kInfoFd + 1);
static_assert(kAliveFd == kRelayFd + 1 && kStatusFd == kAliveFd + 1);

struct Spawned {
  pid_t pid = -1;  // the keeper's when there is one, else bubblewrap's
  UniqueFd pidfd;  // readable once the process has ended
  UniqueFd out, err, info;
  // With a keeper: our end of its pipe (closing it ends the sandbox) and
  // where it reports bubblewrap's wait status.
  UniqueFd alive, status;
};

// Errors are errno values. `relay_fd`, when not -1, is passed on as the
// relay's control descriptor (kRelayFd); nothing else is. `watcher`, when
// not empty, is our helper executable, run as the keeper that starts
// bubblewrap.
Result<Spawned, int> spawn_bwrap(const std::filesystem::path& bwrap, const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& environment,
                                 int relay_fd = -1, const std::filesystem::path& watcher = {});

// A pidfd of any process, or -1 with errno.
int open_pidfd(pid_t pid);

}  // namespace velmar::sandbox
