#pragma once
// One sandboxed check of a workspace's copy, from the command to its
// receipt. A program that fails, is killed, times out or is stopped is no
// error: it yields a receipt; errors are the checks that could not be made
// or supervised, and nothing of the check is left running after either.
#include <filesystem>
#include <memory>

#include "coding_checks/check_receipt.hpp"
#include "coding_checks/prepare.hpp"
#include "sandbox/run.hpp"
#include "sandbox/stop_signal.hpp"
#include "support/wait_clock.hpp"

namespace velmar::coding_checks {

// Runs what `prepare` made to its end and writes its receipt.
Result<CheckReceipt, NativeError> check(const Prepared& prepared, const ProjectCommand& command,
                                        const sandbox::StopSignal& stop, WaitClock& clock,
                                        const sandbox::Limits& limits = {});

// prepare, then check, for the copy at `project`; `entry` is our own
// executable (absolute), the sandbox's first program, which reports how the
// program ended. invalid_argument when it is not absolute.
Result<CheckReceipt, NativeError> run_check(const std::filesystem::path& project, const ProjectCommand& command,
                                            const std::filesystem::path& entry, const sandbox::StopSignal& stop,
                                            WaitClock& clock, const sandbox::Limits& limits = {});

}  // namespace velmar::coding_checks
