#pragma once
// Running one program in a sandbox to its end: its standard output and
// standard error drained into one bounded buffer, a time limit on a clock
// the caller chooses, and a stop that can come at any moment. However it
// ends, every process of the sandbox is gone when `run` returns: the group
// of bubblewrap is killed and reaped, and the sandbox's first process is
// killed and waited for, which ends its pid namespace and everything in it.
// A sandbox with our first program inside (a check's entry, a preview's
// relay) is started through that helper's keeper, which does the same when
// this process dies, even in the middle of bubblewrap's start.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "sandbox/availability.hpp"
#include "sandbox/profile.hpp"
#include "sandbox/stop_signal.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/wait_clock.hpp"

namespace velmar::sandbox {

inline constexpr std::size_t kOutputBudget = 65536;
inline constexpr std::size_t kReadSize = 4096;
inline constexpr int kReadsPerPass = 16;
inline constexpr std::chrono::seconds kTimeLimit{180};

struct Limits {
  WaitClock::duration time_limit = kTimeLimit;
  std::size_t output_budget = kOutputBudget;
  // Told the whole output so far after each pass that added to it, on the
  // running thread: a long-lived server shows what it wrote while it runs.
  std::function<void(const std::string& output)> on_output;
};

enum class Ending { Finished, Cancelled, TimedOut };

struct Outcome {
  Ending ending = Ending::Finished;
  // The program's exit code when it ended by itself with a normal exit. None
  // when it was killed by a signal (as reported by a check's entry; without
  // an entry bubblewrap shows signal N as exit code 128 + N), when the
  // sandbox was stopped or timed out, or never started.
  std::optional<int> exit_code;
  // Standard output and standard error as read, pass by pass, cut at the
  // budget without a marker. Raw bytes.
  std::string output;
  WaitClock::duration elapsed{};
};

// Runs `program` under `profile`. Errors: `available`'s unsupported answer;
// io_error when the process cannot be started or supervised (nothing is
// left running then either).
Result<Outcome, NativeError> run(const Profile& profile, const Program& program, const StopSignal& stop,
                                 WaitClock& clock, const Limits& limits = {},
                                 const std::filesystem::path& bwrap = kBwrap);

}  // namespace velmar::sandbox
