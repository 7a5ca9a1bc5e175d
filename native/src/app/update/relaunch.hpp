#pragma once
// The relaunch at exit that starts an installed update.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::update {

// Called last on exit: when an update was installed, leaves behind a shell
// loop that waits for this process to end and starts the new executable.
void restart_if_installed(StateRegistry& states);

// The loop itself: waits up to 30 s for `pid` to end, then starts
// `executable` without arguments. Not waited for.
Result<Ok, std::string> spawn_relaunch(pid_t pid, const std::filesystem::path& executable);

// Marks the environment of a process started by the relaunch, so that it
// waits for the old instance's lock instead of giving up at once.
inline constexpr const char* kRelaunchMark = "VELMAR_RELAUNCHED_AFTER_UPDATE";

}  // namespace velmar::update
