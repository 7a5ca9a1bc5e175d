/*
 * Runs a prepared command in the sandbox and turns its outcome into a receipt. run_check prepares
 * the copy, adds the entry program and passes on to check, which waits for the end and fills in
 * the fields.
 */
#include "coding_checks/check.hpp"

#include <chrono>
#include <exception>
#include <string>

#include "support/utf8.hpp"

namespace velmar::coding_checks {

namespace {

const char* status_of(const sandbox::Outcome& outcome) {
  switch (outcome.ending) {
    case sandbox::Ending::Cancelled: return "cancelled";
    case sandbox::Ending::TimedOut: return "timedOut";
    case sandbox::Ending::Finished: break;
  }
  // exit_code is optional, and an empty one does not equal 0, so a program killed by a signal
  // counts as failed.
  return outcome.exit_code == 0 ? "passed" : "failed";
}

}  // namespace

Result<CheckReceipt, NativeError> check(const Prepared& prepared, const ProjectCommand& command,
                                        const sandbox::StopSignal& stop, WaitClock& clock,
                                        const sandbox::Limits& limits) {
  VELMAR_TRY(auto outcome, sandbox::run(prepared.profile, prepared.program, stop, clock, limits));
  // The id is drawn after the run, so a failing random source turns even a finished check into an
  // error.
  VELMAR_TRY(auto id, nonce());
  CheckReceipt receipt;
  receipt.id = std::move(id);
  receipt.status = status_of(outcome);
  // An exit code only for a program that exited by itself; a killed,
  // stopped or timed-out one has none.
  if (outcome.ending == sandbox::Ending::Finished && outcome.exit_code) receipt.exitCode = *outcome.exit_code;
  receipt.output = lossy_utf8(outcome.output);
  // Whole milliseconds, rounded down: 1999 microseconds give 1.
  receipt.durationMs =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(outcome.elapsed).count());
  receipt.command = command;
  return receipt;
}

Result<CheckReceipt, NativeError> run_check(const std::filesystem::path& project, const ProjectCommand& command,
                                            const std::filesystem::path& entry, const sandbox::StopSignal& stop,
                                            WaitClock& clock, const sandbox::Limits& limits) {
  if (!entry.is_absolute()) return fail(NativeError::invalid("The check entry must be an absolute path"));
  VELMAR_TRY(auto prepared, prepare(project, command));
  // Set after prepare, which leaves the entry unset, and before check hands the profile to the
  // sandbox.
  prepared.profile.entry = entry;
  return check(prepared, command, stop, clock, limits);
}

}  // namespace velmar::coding_checks
