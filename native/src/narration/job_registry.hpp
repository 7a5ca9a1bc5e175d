#pragma once
// The narration jobs of the process: one may run at a time, each is read
// back only by the conversation turn that started it and only in the
// automation epoch it was accepted in, and finished ones stay readable until
// the registry grows past a bound. Only the running job changes its own
// entry; cancelling from outside only sets the job's flag, so a job is never
// left "running" by anyone but itself.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "conversations/run_owner.hpp"
#include "narration/records.hpp"
#include "support/guarded.hpp"
#include "support/native_error.hpp"
#include "support/result.hpp"
#include "support/state_registry.hpp"

namespace velmar::narration {

using JobCancelFlag = std::shared_ptr<std::atomic<bool>>;

// Past this many entries, accepting a job first drops every finished one.
inline constexpr std::size_t kKeptJobs = 16;

struct Job {
  AudioJob status;
  conversations::RunOwner owner;
  std::uint64_t epoch = 0;
  JobCancelFlag cancel;  // the agent run's own flag, shared
  Provider provider = Provider::Gemini;
};

// A lower-case canonical UUID of version 4.
bool is_job_id(std::string_view id);

class JobRegistry {
 public:
  // `busy` "Narration generation" when the id is known or a job runs; the
  // registry is unchanged then.
  Result<Ok, NativeError> accept(Job job);
  // The job's status for its own owner in its own epoch; `cancelled` while
  // a cancelled job has not ended yet.
  Result<AudioJob, NativeError> status(const std::string& id, const conversations::RunOwner& owner,
                                       std::uint64_t epoch);

  // The running job's own reports; dropped when its entry is gone.
  void record_progress(const std::string& id, std::uint64_t completed_sections);
  void record_success(const std::string& id, AudioAsset asset);
  // "cancelled" when the job's flag is set by now, "failed" otherwise.
  void record_failure(const std::string& id, const NativeError& error);

  // Sets the flag of every running job (of `provider` only, when given).
  void cancel_running(std::optional<Provider> provider = std::nullopt);

 private:
  Guarded<std::map<std::string, Job>> jobs_;
};

// Stopping all AI work: cancels every running job of the registered
// registry; nothing without one.
void cancel_all(const StateRegistry& states);

}  // namespace velmar::narration
